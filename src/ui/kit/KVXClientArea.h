#pragma once
// Keeps a control over the whole client area of its parent. Main thread only.

namespace kvx {

class TKVXControl;

// Through the parent's alignment when the parent is a control too; else AChild follows the
// parent's size, inside its margins, for as long as it lives.
void AlignToClientArea(TKVXControl* AChild);

}  // namespace kvx
