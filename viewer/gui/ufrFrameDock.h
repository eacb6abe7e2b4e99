#pragma once
// The dock linker, the third global object: it will know every dock frame and the main
// window. It holds no frames yet.

class TKezDockLinker {
public:
    TKezDockLinker() = default;
    TKezDockLinker(const TKezDockLinker&) = delete;
    TKezDockLinker& operator=(const TKezDockLinker&) = delete;
};

// The one dock linker of the run.
extern TKezDockLinker* KezDockLinker;
