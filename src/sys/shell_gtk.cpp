// Desktop services on Linux: the desktop's default handlers and GTK's native folder chooser.
#include <gtk/gtk.h>

#include "base/paths.h"
#include "base/text.h"
#include "sys/shell_gtk.h"

namespace ostrel {

namespace {
// True only for an existing directory; a file at the path counts as missing, so the walk keeps
// going up.
bool exists(const std::string& p) { return g_file_test(p.c_str(), G_FILE_TEST_IS_DIR); }
}  // namespace

void GtkShell::openURL(const std::string& link) {
  if (!startsWith(link, "https://") && !startsWith(link, "http://") && !startsWith(link, "mailto:")) return;
  g_app_info_launch_default_for_uri(link.c_str(), nullptr, nullptr);
}

void GtkShell::openFolder(const std::string& path) {
  // g_filename_to_uri returns null for a relative path, and then nothing is opened.
  gchar* uri = g_filename_to_uri(path.c_str(), nullptr, nullptr);
  if (!uri) return;
  g_app_info_launch_default_for_uri(uri, nullptr, nullptr);
  g_free(uri);
}

std::string GtkShell::pickFolder(const std::string& title, const std::string& initial) {
  GtkFileChooserNative* dlg =
      gtk_file_chooser_native_new(title.c_str(), owner_ ? GTK_WINDOW(owner_) : nullptr,
                                  GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER, nullptr, nullptr);
  // Restricting the chooser to local folders means gtk_file_chooser_get_filename can return a
  // path.
  gtk_file_chooser_set_local_only(GTK_FILE_CHOOSER(dlg), TRUE);
  if (!initial.empty()) {
    // A planned folder opens the chooser at its nearest existing parent.
    std::string p = cleanPath(initial);
    // Walk up from the planned folder: "/home/u/Games/New" is missing, so "/home/u/Games" is
    // tried. When parentDir returns its own input, p is cleared and the chooser keeps its default
    // folder.
    for (int guard = 0; guard < 4096 && !exists(p); ++guard) {
      std::string parent = parentDir(p);
      if (parent == p) {
        p.clear();
        break;
      }
      p = parent;
    }
    if (!p.empty() && exists(p)) gtk_file_chooser_set_current_folder(GTK_FILE_CHOOSER(dlg), p.c_str());
  }
  std::string out;
  // Blocks until the chooser closes; only Accept yields a path, so cancelling or closing leaves
  // out empty.
  if (gtk_native_dialog_run(GTK_NATIVE_DIALOG(dlg)) == GTK_RESPONSE_ACCEPT) {
    gchar* f = gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(dlg));
    if (f) out = f;
    g_free(f);
  }
  g_object_unref(dlg);
  return out;
}

bool askYesNo(void* owner, const std::string& caption, const std::string& text) {
  GtkWidget* d = gtk_message_dialog_new(owner ? GTK_WINDOW(owner) : nullptr, GTK_DIALOG_MODAL,
                                        GTK_MESSAGE_WARNING, GTK_BUTTONS_YES_NO, "%s", text.c_str());
  gtk_window_set_title(GTK_WINDOW(d), caption.c_str());
  // Closing the window returns a response other than Yes, which counts as No.
  int r = gtk_dialog_run(GTK_DIALOG(d));
  gtk_widget_destroy(d);
  return r == GTK_RESPONSE_YES;
}

}  // namespace ostrel
