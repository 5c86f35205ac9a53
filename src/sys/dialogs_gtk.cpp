/*
 * Provides GTK message boxes behind the Dialogs interface, falling back to basicDialogs when GTK
 * cannot initialise. Notices run a modal OK dialog captioned like the other platforms; questions
 * go through askYesNo. Both then drain pending events so the dialog is gone before the next step.
 */
#include "sys/dialogs_gtk.h"

#include <gtk/gtk.h>

#include "sys/shell_gtk.h"

namespace ostrel {
namespace {
constexpr const char* kCaption = "Ostrel: Pyreclash";

void notice(GtkMessageType type, const std::string& text) {
  GtkWidget* d = gtk_message_dialog_new(nullptr, GTK_DIALOG_MODAL, type, GTK_BUTTONS_OK, "%s", text.c_str());
  gtk_window_set_title(GTK_WINDOW(d), kCaption);
  gtk_dialog_run(GTK_DIALOG(d));
  gtk_widget_destroy(d);
  // Let the closed dialog disappear before whatever comes next.
  for (int i = 0; i < 1000 && gtk_events_pending(); ++i) gtk_main_iteration_do(FALSE);
}

class GtkDialogs final : public Dialogs {
 public:
  bool confirm(const std::string& text) override {
    bool yes = askYesNo(nullptr, kCaption, text);
    // At most 1000 pending events are handled, so the loop ends even when events keep arriving.
    for (int i = 0; i < 1000 && gtk_events_pending(); ++i) gtk_main_iteration_do(FALSE);
    return yes;
  }
  void error(const std::string& text) override { notice(GTK_MESSAGE_ERROR, text); }
  void info(const std::string& text) override { notice(GTK_MESSAGE_INFO, text); }
};
}  // namespace

std::unique_ptr<Dialogs> gtkDialogs() {
  if (!gtk_init_check(nullptr, nullptr)) return basicDialogs();
  return std::make_unique<GtkDialogs>();
}

}  // namespace ostrel
