/*
 * Keeps child widgets at fixed distances from the sides of their parent. SetAnchors stores a
 * child's present margins in a layout object, made on first use as a child of the parent. That
 * object filters the parent's events and, on a resize, works out each child's geometry from the
 * stored margins. ApplyAnchors runs the same step on demand and does nothing for a parent without
 * a layout object.
 */
#include "uKezAnchors.h"

#include <QEvent>
#include <QPointer>
#include <QWidget>

#include <vector>

namespace {

struct Anchored {
    QPointer<QWidget> child;
    TAnchors anchors = akLeft | akTop;
    int left = 0, top = 0, right = 0, bottom = 0;
};

// Lives as a child of the parent it lays out, so it goes with it.
class AnchorLayout : public QObject {
public:
    explicit AnchorLayout(QWidget* parent) : QObject(parent), parent_(parent) {
        setObjectName(kName);
        parent->installEventFilter(this);
    }

    static AnchorLayout* Of(QWidget* parent, bool create) {
        // The layout object is known by its name alone, so no other direct child of the parent may
        // carry that name: the cast is unchecked.
        for (QObject* o : parent->children())
            if (o->objectName() == kName) return static_cast<AnchorLayout*>(o);
        return create ? new AnchorLayout(parent) : nullptr;
    }

    void Set(QWidget* child, TAnchors anchors) {
        const QRect g = child->geometry();
        Anchored a;
        a.child = child;
        a.anchors = anchors;
        a.left = g.x();
        a.top = g.y();
        a.right = parent_->width() - (g.x() + g.width());
        a.bottom = parent_->height() - (g.y() + g.height());
        // A child set again replaces its entry, so Apply has one set of margins for it.
        for (auto& item : items_) {
            if (item.child == child) {
                item = a;
                return;
            }
        }
        items_.push_back(a);
    }

    void Apply() {
        const int w = parent_->width();
        const int h = parent_->height();
        for (const auto& a : items_) {
            // The guarded pointer turns null when the child is deleted; its entry is then passed
            // over.
            if (!a.child) continue;
            QRect g = a.child->geometry();
            int x = g.x(), y = g.y(), cw = g.width(), ch = g.height();
            // A child at x 10, 50 wide, in a parent 200 wide has a right margin of 140. At a
            // parent width of 300, both anchors give a width of 150, while the right one alone
            // moves x to 110.
            if ((a.anchors & akLeft) && (a.anchors & akRight)) {
                x = a.left;
                cw = std::max(0, w - a.left - a.right);
            } else if (a.anchors & akRight) {
                x = w - a.right - cw;
            }
            if ((a.anchors & akTop) && (a.anchors & akBottom)) {
                y = a.top;
                ch = std::max(0, h - a.top - a.bottom);
            } else if (a.anchors & akBottom) {
                y = h - a.bottom - ch;
            }
            a.child->setGeometry(x, y, cw, ch);
        }
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == parent_ && event->type() == QEvent::Resize) Apply();
        // False lets the parent still receive the event.
        return false;
    }

private:
    static constexpr const char* kName = "kezAnchorLayout";
    QWidget* parent_;
    std::vector<Anchored> items_;
};

}  // namespace

void SetAnchors(QWidget* child, TAnchors anchors) {
    QWidget* parent = child->parentWidget();
    if (!parent) return;
    AnchorLayout::Of(parent, true)->Set(child, anchors);
}

void ApplyAnchors(QWidget* parent) {
    if (AnchorLayout* layout = AnchorLayout::Of(parent, false)) layout->Apply();
}
