// The window module's entry point.
#include "entry/window_module.h"
#include "entry/window_mode.h"
#include "sys/dialogs_gtk.h"

extern "C" __attribute__((visibility("default"))) const ostrel::WindowModule* ostrelWindowModule() {
  // A function-local static, so every call returns the same address for the module's life.
  static const ostrel::WindowModule module{ostrel::runWindowMode, ostrel::gtkDialogs};
  return &module;
}
