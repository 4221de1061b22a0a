#pragma once
// Top-level windows that live by interface references: the base of every stage window.
// Created and destroyed on the main thread.

#include "ui/InterfacedFrame.h"

namespace kvx {

// Counted as TInterfacedFrame; the destruction assertion code is "TInterfacedForm.Destroy" + the
// class name.
class TInterfacedForm : public TInterfacedFrame {
 protected:
  TInterfacedForm() : TInterfacedFrame("TInterfacedForm.Destroy") {}
};

}  // namespace kvx
