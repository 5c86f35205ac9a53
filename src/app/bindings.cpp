// The 25 page functions: argument conversion, the install-folder rule and the folder check.
#include <filesystem>

#include "app/app.h"
#include "base/json.h"
#include "base/log.h"
#include "base/paths.h"
#include "base/text.h"
#include "installer/limiter.h"
#include "localdata/folders.h"
#include "localdata/texts.h"
#include "media/links.h"
#include "media/media_cache.h"
#include "media/news_feed.h"
#include "media/social.h"
#include "profile/suggest.h"
#include "sys/fs_probe.h"
#include "sys/shell.h"
#include "sys/system_folders.h"
#include "sys/window_host.h"

namespace ostrel {

namespace {
// normDir appends the folder name when a picked folder needs a game folder of its own; the program
// name marks a folder that already holds the game.
constexpr const char* kGameFolderName = "Ostrel Pyreclash";
constexpr const char* kGameExeName = "Brennic.exe";

bool isDir(const std::string& p) {
  std::error_code ec;
  return std::filesystem::is_directory(fsPath(p), ec);
}
bool isFile(const std::string& p) {
  std::error_code ec;
  return std::filesystem::is_regular_file(fsPath(p), ec);
}
// A folder that cannot be listed counts as not empty.
bool dirEmpty(const std::string& p) {
  std::error_code ec;
  std::filesystem::directory_iterator it(fsPath(p), ec);
  return !ec && it == std::filesystem::directory_iterator();
}

// Paths are compared in ASCII lower case on every platform. A folder matches when it equals a
// listed folder or lies under it, so with /usr listed, /usr/lib matches and /usrx does not.
bool isSystemFolder(const std::string& dir) {
  std::string d = toLowerAscii(dir);
  for (auto& f : systemFolders()) {
    std::string s = toLowerAscii(cleanPath(f));
    if (d == s || startsWith(d, s + kPathSep)) return true;
  }
  return false;
}

// The arguments of one page call; each accessor fails on a wrong type.
class Args {
 public:
  // Empty text counts as no arguments. The list must hold exactly want values, so extra or missing
  // ones fail before any accessor runs.
  static Result<Args> parse(const std::string& text, size_t want) {
    auto doc = json::parse(text.empty() ? "[]" : text);
    if (!doc) return fail(doc.error());
    if (!doc->IsArray()) return fail("arguments are not a list");
    if (doc->Size() != want) return fail(strf("want %zu arguments, got %u", want, doc->Size()));
    return Args(std::move(*doc));
  }
  Result<std::string> str(unsigned i) const {
    const auto& v = doc_[i];
    // Error messages number the arguments from 1.
    if (!v.IsString()) return fail(strf("argument %u: want string, got %s", i + 1, json::typeName(v)));
    return std::string(v.GetString(), v.GetStringLength());
  }
  Result<int64_t> integer(unsigned i) const {
    const auto& v = doc_[i];
    if (v.IsInt64()) return v.GetInt64();
    // A whole number written with a fraction part (5.0) still is one.
    if (v.IsDouble()) {
      double d = v.GetDouble();
      // The bounds keep the cast inside the int64 range: 5.0 gives 5, while 5.5 and 1e19 fail.
      if (d == static_cast<double>(static_cast<int64_t>(d)) && d > -9.2e18 && d < 9.2e18)
        return static_cast<int64_t>(d);
    }
    return fail(strf("argument %u: want integer, got %s", i + 1, json::typeName(v)));
  }
  Result<bool> boolean(unsigned i) const {
    const auto& v = doc_[i];
    if (!v.IsBool()) return fail(strf("argument %u: want bool, got %s", i + 1, json::typeName(v)));
    return v.GetBool();
  }

 private:
  explicit Args(json::Document d) : doc_(std::move(d)) {}
  json::Document doc_;
};

// The answer of the functions that return nothing.
const std::string kNull = "null";
std::string jsonString(const std::string& s) { return json::quoteJson(s); }
}  // namespace

std::string encodeDirCheck(const DirCheck& d) {
  json::Writer w;
  w.beginObject()
      .key("dir")
      .string(d.Dir)
      .key("free")
      .integer(d.free)
      .key("need")
      .integer(d.need)
      .key("ok")
      .boolean(d.ok)
      .key("adopt")
      .boolean(d.adopt)
      .endObject();
  return w.take();
}

// An existing non-empty folder that neither holds the game nor carries the game folder name gets
// that name appended. An existing empty folder is used as it is, unless it is a root. A missing
// folder is used as typed, unless it is a root, which gets the name appended.
std::pair<std::string, bool> normDir(std::string_view text) {
  size_t b = 0, e = text.size();
  while (b < e && text[b] == '"') ++b;
  while (e > b && text[e - 1] == '"') --e;
  std::string s(trimSpace(text.substr(b, e - b)));
  // Refused text is still returned, so checkDir can report it in Dir.
  if (s.empty() || !isAbsPath(s) || isNetworkPath(s)) return {s, false};
  s = cleanPath(s);
  bool root = s.size() <= 3;  // a drive root ("D:\") or the Linux root
  if (isDir(s)) {
    // A folder with install state or the game program is an earlier install and is used as it is.
    bool holdsGame = isFile(joinPath(s, ".ostrel", "state.json")) || isFile(joinPath(s, kGameExeName));
    if (!holdsGame && !equalFoldAscii(baseName(s), kGameFolderName) && (!dirEmpty(s) || root))
      s = joinPath(s, kGameFolderName);
  } else if (root) {
    s = joinPath(s, kGameFolderName);
  }
  if (isSystemFolder(s)) return {s, false};
  return {s, true};
}

// Stricter than normDir about input: surrounding spaces refuse the folder instead of being
// trimmed, and quotes are not stripped. Nothing is appended, and the folder need not exist.
bool acceptableDir(const std::string& dir) {
  std::string_view t = trimSpace(dir);
  if (t.size() != dir.size() || dir.empty() || !isAbsPath(dir) || isNetworkPath(dir)) return false;
  return !isSystemFolder(cleanPath(dir));
}

// A non-positive dpi counts as 96. Example: dpi 144 on a 1920×1080 screen gives 1785×1095, which
// is wider than the 1766-pixel limit, so both sides are scaled by min(0.99, 0.89) to about
// 1584×972.
std::pair<int, int> windowSize(int dpi, int screenW, int screenH) {
  double scale = (dpi > 0 ? dpi : 96) / 96.0;
  int w = static_cast<int>(1190 * scale), h = static_cast<int>(730 * scale);
  if (w <= screenW * 92 / 100 && h <= screenH * 90 / 100) return {w, h};
  double r = std::min(0.92 * screenW / w, 0.90 * screenH / h);
  return {static_cast<int>(w * r), static_cast<int>(h * r)};
}

DirCheck App::checkDir(const std::string& folder) {
  DirCheck d;
  auto [dir, accepted] = normDir(folder);
  d.Dir = dir;
  if (!accepted) return d;
  // ok reports only whether the folder can be written; a free space that cannot be read is
  // reported as 0.
  d.ok = canWrite(dir);
  d.free = freeSpace(dir).value_or(0);
  {
    std::lock_guard lk(mu_);
    // Each file adds its size plus one eighth of netSize(f); with no manifest yet, the need stays
    // 0.
    if (man_)
      for (auto& f : man_->files) d.need += f.size + netSize(f) / 8;
  }
  // adopt marks a folder that already holds the game program.
  d.adopt = isFile(joinPath(dir, kGameExeName));
  return d;
}

std::string App::install(const std::string& folder) {
  // Named copies, not structured bindings: the lambda below captures the folder, and one of
  // our compilers (clang 14, for fuzzing) cannot capture a structured binding.
  auto checked = normDir(folder);
  const std::string dir = checked.first;
  // A refused folder, or one that cannot be written, gives "bad-dir" before any setting changes.
  if (!checked.second || !canWrite(dir)) return "bad-dir";
  {
    // A run in another folder keeps its installer; storing the new folder now would point
    // the settings at a folder nothing installs into.
    std::lock_guard lk(mu_);
    // dir is already cleaned by normDir, so both sides are compared in the same form.
    if (inst_ && inst_->running() && !samePathText(cleanPath(inst_->dir()), dir)) return "busy";
  }
  // The folder is stored first, then the installer for it is fetched or created, and then the run
  // starts.
  updateSettings([&](Settings& s) { s.installDir = dir; });
  installer(dir);
  startRun(false);
  push();
  return "";
}

void App::openChecked(const std::string& link) {
  // The last gate before the shell: every link, the built-in ones too, must be one no
  // command line or browser reads as something else.
  if (shell_ && shellSafeLink(link)) shell_->openURL(link);
}

const std::vector<std::string>& App::functionNames() {
  static const std::vector<std::string> names = {
      "goState",    "goDrag",     "goSetup",    "goMin",          "goClose",   "goMedia", "goSetSound",
      "goSetLimit", "goSocial",   "goOpenURL",  "goNews",         "goSetLang", "goPick",  "goCheckDir",
      "goInstall",  "goPause",    "goResume",   "goRepair",       "goRefresh", "goPlay",  "goOpenFolder",
      "goOpen",     "goOpenNews", "goSetClose", "goUninstallGame"};
  return names;
}

void App::bind() {
  if (!w_) return;
  for (auto& name : functionNames())
    w_->bind(name, [this, name](const std::string& args) { return call(name, args); });
}

Result<std::string> App::call(const std::string& name, const std::string& argsJson) {
  // Every branch parses its arguments first, so a wrong count or type fails before anything
  // changes.
  auto want = [&](size_t n) { return Args::parse(argsJson, n); };

  if (name == "goState") {
    OSTREL_TRY(want(0));
    return encodeUIState(state());
  }
  if (name == "goDrag" || name == "goMin" || name == "goClose") {
    OSTREL_TRY(want(0));
    if (w_) {
      if (name == "goDrag")
        w_->startDrag();
      else if (name == "goMin")
        w_->minimize();
      else
        w_->terminate();
    }
    return kNull;
  }
  if (name == "goSetup") {
    OSTREL_ASSIGN_OR_RETURN(Args a, want(3));
    OSTREL_ASSIGN_OR_RETURN(std::string lang, a.str(0));
    OSTREL_ASSIGN_OR_RETURN(int64_t gfx, a.integer(1));
    OSTREL_ASSIGN_OR_RETURN(int64_t fps, a.integer(2));
    // A graphics level outside 1 to 3 falls back to the suggested one, and a frame rate other than
    // 30, 60 or 120 is passed as 0. For example, level 2 with 45 stores 60, and level 1 always
    // stores 30.
    int level = gfx >= 1 && gfx <= 3 ? static_cast<int>(gfx) : suggestions().gfx;
    int f = normFps(level, fps == 30 || fps == 60 || fps == 120 ? static_cast<int>(fps) : 0);
    // An unknown language keeps the stored one, while the graphics values and setupDone are still
    // saved.
    bool valid = validLang(lang);
    updateSettings([&](Settings& s) {
      if (valid) s.lang = lang;
      s.gfx = level;
      s.fps = f;
      s.setupDone = true;
    });
    return kNull;
  }
  if (name == "goSetSound") {
    OSTREL_ASSIGN_OR_RETURN(Args a, want(2));
    OSTREL_ASSIGN_OR_RETURN(bool music, a.boolean(0));
    OSTREL_ASSIGN_OR_RETURN(bool sfx, a.boolean(1));
    updateSettings([&](Settings& s) {
      s.musicOff = music;
      s.sfxOff = sfx;
    });
    return kNull;
  }
  if (name == "goSetLimit") {
    OSTREL_ASSIGN_OR_RETURN(Args a, want(1));
    OSTREL_ASSIGN_OR_RETURN(int64_t mbs, a.integer(0));
    // Out-of-range values such as 1500 or -5 become 0; the same value goes to the settings and to
    // the shared download limiter.
    if (mbs < 0 || mbs > 1000) mbs = 0;
    updateSettings([&](Settings& s) { s.limitMBs = static_cast<int>(mbs); });
    dlLimiter().set(mbs);
    return kNull;
  }
  if (name == "goSetLang") {
    OSTREL_ASSIGN_OR_RETURN(Args a, want(1));
    OSTREL_ASSIGN_OR_RETURN(std::string lang, a.str(0));
    if (validLang(lang)) updateSettings([&](Settings& s) { s.lang = lang; });
    return kNull;
  }
  if (name == "goSetClose") {
    OSTREL_ASSIGN_OR_RETURN(Args a, want(1));
    OSTREL_ASSIGN_OR_RETURN(bool on, a.boolean(0));
    updateSettings([&](Settings& s) { s.closeOnPlay = on; });
    return kNull;
  }
  if (name == "goPick") {
    OSTREL_ASSIGN_OR_RETURN(Args a, want(1));
    OSTREL_ASSIGN_OR_RETURN(std::string start, a.str(0));
    // Without a shell, the answer is the JSON empty string.
    if (!shell_) return jsonString("");
    std::string title = textsFor(getSettings()->lang)["inst_dir"];
    return jsonString(shell_->pickFolder(title, start));
  }
  if (name == "goCheckDir") {
    OSTREL_ASSIGN_OR_RETURN(Args a, want(1));
    OSTREL_ASSIGN_OR_RETURN(std::string dir, a.str(0));
    return encodeDirCheck(checkDir(dir));
  }
  if (name == "goInstall") {
    OSTREL_ASSIGN_OR_RETURN(Args a, want(1));
    OSTREL_ASSIGN_OR_RETURN(std::string dir, a.str(0));
    return jsonString(install(dir));
  }
  if (name == "goPause") {
    OSTREL_TRY(want(0));
    if (auto inst = currentInstaller()) inst->pause();
    return kNull;
  }
  if (name == "goResume") {
    OSTREL_TRY(want(0));
    // Resume reads the stored folder rather than the current installer, and does nothing when that
    // folder is empty or refused.
    std::string dir = getSettings()->installDir;
    if (!dir.empty() && acceptableDir(dir)) {
      installer(dir);
      startRun(false);
      push();
    }
    return kNull;
  }
  if (name == "goRepair") {
    OSTREL_TRY(want(0));
    // Repair needs an existing installer; it does not create one from the settings.
    if (currentInstaller()) {
      startRun(true);
      push();
    }
    return kNull;
  }
  if (name == "goRefresh") {
    OSTREL_TRY(want(0));
    // refresh blocks on the network, so it runs on a joined background task and the call returns
    // at once.
    spawn([this] { refresh(); });
    return kNull;
  }
  if (name == "goPlay") {
    OSTREL_TRY(want(0));
    return jsonString(play());
  }
  if (name == "goOpenFolder") {
    OSTREL_TRY(want(0));
    std::string dir = getSettings()->installDir;
    // Only a real local folder: a stored path naming a file or a link is never opened.
    if (!dir.empty() && acceptableDir(dir) && isDir(dir) && !isReparsePoint(dir) && shell_)
      shell_->openFolder(dir);
    return kNull;
  }
  if (name == "goUninstallGame") {
    OSTREL_TRY(want(0));
    auto inst = currentInstaller();
    // With no installer, the answer is empty, the same as for a successful uninstall.
    if (!inst) return jsonString("");
    if (!hooks_.uninstallGame) return jsonString("game uninstall is not available in this build");
    Status st = hooks_.uninstallGame(*inst);
    push();
    return jsonString(st ? "" : st.error().message());
  }
  if (name == "goMedia") {
    OSTREL_ASSIGN_OR_RETURN(Args a, want(1));
    OSTREL_ASSIGN_OR_RETURN(std::string kind, a.str(0));
    // Served from the settings' record, so the last cached media play offline too.
    return jsonString(mediaBase64(dataDir(), kind));
  }
  if (name == "goNews") {
    OSTREL_TRY(want(0));
    json::Writer w;
    w.beginArray();
    // The results are written in the order they arrive; an empty result gives [] here and {} for
    // the social call.
    for (auto& n : newsRequest(ctx_)) writeJson(w, n);
    w.endArray();
    return w.take();
  }
  if (name == "goSocial") {
    OSTREL_TRY(want(0));
    json::Writer w;
    w.beginObject();
    for (auto& [k, v] : socialRequest(ctx_)) w.key(k).string(v);
    w.endObject();
    return w.take();
  }
  if (name == "goOpenURL" || name == "goOpenNews" || name == "goOpen") {
    OSTREL_ASSIGN_OR_RETURN(Args a, want(1));
    OSTREL_ASSIGN_OR_RETURN(std::string arg, a.str(0));
    if (name == "goOpen") {
      openChecked(openTarget(arg));  // unknown targets give "", which is never opened
    } else if (name == "goOpenURL" ? allowedLink(arg) : allowedNewsLink(arg)) {
      openChecked(arg);
    } else {
      // Only the first 200 characters of a refused link are logged.
      logf("link refused: %s", quote(arg.substr(0, 200)).c_str());
    }
    return kNull;
  }
  // Names outside the list reach this point and fail with the quoted name.
  return fail("unknown function " + quote(name));
}

}  // namespace ostrel
