/*
 * Runs one command-line command. Every command first fetches the channel; install and repair then
 * also fetch the manifest and pass both to runInstallCommand. Each outcome becomes one CliOutput
 * line, stamped with the local time and written under one lock to cli.log, when it opened, and
 * then to standard output.
 */
#include "entry/cli.h"

#include <cstdarg>
#include <cstdio>

#include "base/context.h"
#include "base/log.h"
#include "base/paths.h"
#include "base/text.h"
#include "channel/channel.h"
#include "channel/manifest.h"
#include "entry/cli_output.h"
#include "entry/cli_run.h"
#include "localdata/folders.h"
#include "sys/console.h"

namespace ostrel {

CliOutput::CliOutput(const std::string& logPath) : log_(AppendFile::open(logPath, /*truncate=*/false)) {}

void CliOutput::line(const std::string& message) {
  std::string l = localTimeText() + " " + message + "\n";
  std::lock_guard lk(mu_);
  if (log_) log_->write(l);
  writeStdout(l);
}

void CliOutput::linef(const char* fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  char buf[2048];
  // vsnprintf returns the length the whole text would need, so a longer message is cut to the 2047
  // bytes that fit before the terminating null; a formatting error prints nothing.
  int n = std::vsnprintf(buf, sizeof buf, fmt, ap);
  va_end(ap);
  if (n < 0) return;
  line(std::string(buf, static_cast<size_t>(n) < sizeof buf ? static_cast<size_t>(n) : sizeof buf - 1));
}

int runCLI(const std::vector<std::string>& args) {
  CliOutput out(joinPath(dataDir(), "cli.log"));
  if (args.empty()) {
    out.line("usage: --cli install|repair <dir> | channel");
    return 2;
  }
  // The destructor below cancels `work` on every return, the early error returns included.
  Context work = Context::background().withCancel();
  struct CancelOnReturn {
    Context c;
    ~CancelOnReturn() { c.cancel(); }
  } cancelOnReturn{work};

  auto ch = fetchChannel(work);
  if (!ch) {
    out.line("CHANNEL ERROR " + ch.error().message());
    return 3;
  }
  if (args[0] == "channel") {
    out.line("CHANNEL OK " + encodeChannel(*ch));
    return 0;
  }
  // Exit codes: 2 for a usage mistake, 3 when the channel or manifest cannot be fetched.
  if (args.size() == 1) {
    out.line("missing dir");
    return 2;
  }
  auto m = fetchManifest(work, *ch);
  if (!m) {
    out.line("MANIFEST ERROR " + m.error().message());
    return 3;
  }
  int64_t stopAfterMB = -1;
  // The options start at args[2], and a flag in the last position is ignored because no value
  // follows it; e.g. "install D --stop-after-mb 500" sets 500.
  for (size_t i = 2; i + 1 < args.size(); ++i)
    if (args[i] == "--stop-after-mb") stopAfterMB = parseIntOrZero(args[i + 1]);
  return runInstallCommand(out, work, *ch, *m, args[1], args[0] == "repair", stopAfterMB);
}

}  // namespace ostrel
