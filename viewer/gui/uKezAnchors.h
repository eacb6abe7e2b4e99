#pragma once
// Anchored child controls, as the viewer's designed forms lay them out: a child anchored
// to a side of its parent keeps its distance to that side when the parent is resized; a
// child anchored to two opposite sides stretches.
class QWidget;

// In the order of the ini file's anchor sets: bit 0 top, bit 1 left, bit 2 right, bit 3
// bottom.
enum TAnchorKind : unsigned { akTop = 1, akLeft = 2, akRight = 4, akBottom = 8 };
using TAnchors = unsigned;
constexpr TAnchors akAll = akLeft | akTop | akRight | akBottom;

// Records the child's present distances to the sides of its parent; call it again after
// moving or resizing the child by code.
void SetAnchors(QWidget* child, TAnchors anchors);
// Lays out the anchored children of a parent for its present size. Resizing a visible
// parent does this by itself; a hidden one (its resize event waits until it shows) needs
// the call when its children are read before then.
void ApplyAnchors(QWidget* parent);
