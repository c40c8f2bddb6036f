// tessoc-expand: expands the registered macros of a Rust source file.
#include <pthread.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "host/expand.h"
#include "host/report.h"
#include "host/source.h"
#include "tokens/lexer.h"
#include "tokens/printer.h"

namespace fs = std::filesystem;
using namespace tessoc;

namespace {

constexpr const char* kUsage =
    "usage: tessoc-expand [--plugin LIB]... [--no-default-plugins] [--env NAME=VALUE]... [--dep-info FILE] "
    "[--cfg NAME[=\"VALUE\"]]... "
    "[--time-phases] [-o OUT] FILE.rs";

// --help: one line per option, what it does and its default.
constexpr const char* kHelp =
    "Expands the macros of the loaded plug-ins in a Rust source file.\n"
    "\n"
    "  --plugin LIB          also load the plug-in library LIB (repeatable; default: none)\n"
    "  --no-default-plugins  do not load the four tessoc plug-ins (default: loaded, from <prefix>/lib/tessoc or the build tree)\n"
    "  --env NAME=VALUE      macros read VALUE for the variable NAME (repeatable; default: the process environment)\n"
    "  --cfg NAME[=\"VALUE\"]  set NAME (or NAME=\"VALUE\") for cfg and cfg_attr, as the compiler's --cfg (repeatable; default: none)\n"
    "  --dep-info FILE       write the files and variables the macros read, as Makefile rules, to FILE (default: none)\n"
    "  --time-phases         print the seconds of each phase to standard error (default: off)\n"
    "  -o OUT                write the expanded source to OUT (default: standard output)\n"
    "  -h, --help            print this help and exit\n"
    "  --version             print the version and the plug-in interface version and exit\n"
    "\n"
    "Exit status: 0 when expanded, 1 when a macro or the source had errors (reported on standard error),\n"
    "2 for a usage, read, write or plug-in loading error.\n";

// The plug-ins built beside the host, relative to its build directory.
constexpr const char* kDefaultPlugins[] = {
    "tessoc_macros/libtessoc_macros.so",
    "tessoc_index_macros/libtessoc_index_macros.so",
    "tessoc_type_ir_macros/libtessoc_type_ir_macros.so",
    "tessoc_fluent_macro/libtessoc_fluent_macro.so",
};

struct Options {
  std::vector<std::string> plugins;
  bool default_plugins = true;
  std::vector<std::pair<std::string, std::string>> env;
  std::vector<std::pair<std::string, std::optional<std::string>>> cfg;
  // Empty means that no dep-info is written.
  std::string dep_info;
  // Empty means standard output; the dep-info target is then derived from the input's name.
  std::string output;
  std::string input;
  bool time_phases = false;
};

// Usage and I/O errors: one line, status 2.
struct Fatal {
  std::string message;
};

Options parse_args(int argc, char** argv) {
  Options o;
  auto value = [&](int& i, const char* flag) -> std::string {
    if (i + 1 >= argc) throw Fatal{std::string(flag) + " needs a value"};
    return argv[++i];
  };
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if (a == "--plugin") {
      o.plugins.push_back(value(i, "--plugin"));
    } else if (a == "--no-default-plugins") {
      o.default_plugins = false;
    } else if (a == "--env") {
      std::string kv = value(i, "--env");
      size_t eq = kv.find('=');
      if (eq == 0 || eq == std::string::npos) throw Fatal{"--env expects NAME=VALUE, got `" + kv + "`"};
      o.env.emplace_back(kv.substr(0, eq), kv.substr(eq + 1));
    } else if (a == "--cfg") {
      // As the compiler spells it: `NAME` or `NAME="VALUE"`.
      std::string spec = value(i, "--cfg");
      size_t eq = spec.find('=');
      std::string name = spec.substr(0, eq);
      auto word = [](char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; };
      bool ident = !name.empty() && !std::isdigit(static_cast<unsigned char>(name[0])) &&
                   std::all_of(name.begin(), name.end(), word);
      std::optional<std::string> v;
      if (eq != std::string::npos) {
        std::string q = spec.substr(eq + 1);
        if (q.size() < 2 || q.front() != '"' || q.back() != '"') {
          ident = false;
        } else {
          v = q.substr(1, q.size() - 2);
        }
      }
      if (!ident) throw Fatal{"invalid `--cfg` argument: `" + spec + "` (expected `NAME` or `NAME=\"VALUE\"`)"};
      o.cfg.emplace_back(std::move(name), std::move(v));
    } else if (a == "--dep-info") {
      o.dep_info = value(i, "--dep-info");
    } else if (a == "--time-phases") {
      o.time_phases = true;
    } else if (a == "-o") {
      o.output = value(i, "-o");
    } else if (a == "-h" || a == "--help") {
      std::cout << kUsage << "\n\n" << kHelp;
      std::exit(0);
    } else if (a == "--version") {
      std::cout << "tessoc-expand " << TESSOC_VERSION << "\nplug-in interface version " << TESSOC_PLUGIN_ABI_VERSION
                << '\n';
      std::exit(0);
    } else if (a.size() > 1 && a[0] == '-') {
      throw Fatal{"unknown option `" + a + "`"};
    } else if (o.input.empty()) {
      o.input = a;
    } else {
      throw Fatal{"more than one input file"};
    }
  }
  if (o.input.empty()) throw Fatal{"no input file"};
  return o;
}

std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw Fatal{"cannot read " + path + ": " + std::strerror(errno)};
  std::ostringstream ss;
  // For an empty file this sets the fail bit of `ss`, not of `in`, so the result is an empty
  // string and no error.
  ss << in.rdbuf();
  if (in.bad()) throw Fatal{"cannot read " + path};
  return ss.str();
}

void write_file(const std::string& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  if (!out) throw Fatal{"cannot write " + path + ": " + std::strerror(errno)};
  out << text;
  // Closed by hand because the last buffered bytes may fail only now, and the destructor would
  // drop that error.
  out.close();
  if (!out) throw Fatal{"cannot write " + path};
}

// The expanded text, written piece by piece as it comes, to the file
// (opened at the first write) or to standard output. Pieces are joined by
// newlines and the text ends with one. stdio writes a large piece straight
// from the piece's own text, so the text is never copied.
class Output {
 public:
  explicit Output(std::string path) : path_(std::move(path)) {}
  ~Output() {
    // Reached with an open file only when an exception cut the run short before finish(), which
    // clears the pointer. stdout isn't ours to close.
    if (file_ && file_ != stdout) std::fclose(file_);
  }
  // A copy would close the same FILE twice.
  Output(const Output&) = delete;
  Output& operator=(const Output&) = delete;

  void add(std::string_view text) {
    if (text.empty()) return;
    // The newline goes before a piece, not after it, and empty pieces were dropped above: `a`, an
    // empty piece and `b` give `a`, newline, `b`.
    if (any_) put("\n");
    put(text);
    any_ = true;
    // Kept because the text is gone by the time finish() has to decide on the last newline.
    last_ = text.back();
  }
  void finish() {
    if (any_ && last_ != '\n') put("\n");
    if (!file_) open();  // an empty output still makes the file
    if (file_ == stdout) {
      if (std::fflush(stdout) != 0) throw Fatal{"cannot write the output"};
      return;
    }
    int failed = std::fflush(file_) != 0 || std::ferror(file_);
    // Runs even when the flush failed, as the FILE has to be released either way.
    failed |= std::fclose(file_) != 0;
    // Cleared before the throw below, or the destructor would close the file again.
    file_ = nullptr;
    if (failed) throw Fatal{"cannot write " + path_};
  }

 private:
  void open() {
    if (path_.empty()) {
      file_ = stdout;
      return;
    }
    // This truncates an existing file. As it waits for the first write, a run that stops earlier,
    // say on a plug-in that doesn't load, leaves the old output as it was.
    file_ = std::fopen(path_.c_str(), "wb");
    if (!file_) throw Fatal{"cannot write " + path_ + ": " + std::strerror(errno)};
  }
  void put(std::string_view s) {
    if (!file_) open();
    if (std::fwrite(s.data(), 1, s.size(), file_) != s.size()) {
      throw Fatal{path_.empty() ? std::string("cannot write the output") : "cannot write " + path_};
    }
  }
  std::string path_;
  std::FILE* file_ = nullptr;
  bool any_ = false;
  char last_ = 0;
};

// Where the default plug-ins are: an installed host finds them in the
// plug-in folder beside its bin/ (TESSOC_PLUGIN_DIR, relative to the
// host's folder), a host in its build tree in the plug-ins' build folders.
std::vector<fs::path> default_plugin_paths() {
  std::error_code ec;
  fs::path exe = fs::read_symlink("/proc/self/exe", ec);
  if (ec) return {};
  fs::path installed = (exe.parent_path() / TESSOC_PLUGIN_DIR).lexically_normal();
  const bool is_installed = fs::is_directory(installed, ec);
  std::vector<fs::path> paths;
  for (const char* rel : kDefaultPlugins)
    paths.push_back(is_installed ? installed / fs::path(rel).filename() : exe.parent_path().parent_path() / rel);
  return paths;
}

std::string dep_escape_path(const std::string& p) {
  std::string out;
  for (char c : p) {
    // An unescaped space would split the path into two names in the rule.
    if (c == ' ') out += '\\';
    out += c;
  }
  return out;
}

// Keeps each variable on one line of the dep-info. The backslash is doubled so that a real newline
// and the two characters `\n` in a value stay distinct.
std::string dep_escape_env(const std::string& s) {
  std::string out;
  for (char c : s) {
    if (c == '\n') {
      out += "\\n";
    } else if (c == '\r') {
      out += "\\r";
    } else if (c == '\\') {
      out += "\\\\";
    } else {
      out += c;
    }
  }
  return out;
}

// Makefile rules as the compiler writes them: the target and its inputs,
// an empty rule per input, then the environment variables read.
std::string dep_info(const std::string& target, const std::string& input, const host::Expander& ex) {
  std::vector<std::string> files{input};
  for (const std::string& p : ex.tracked_paths()) {
    if (p != input) files.push_back(p);
  }
  std::string out = dep_escape_path(target) + ":";
  for (const std::string& f : files) {
    out += ' ';
    out += dep_escape_path(f);
  }
  out += "\n\n";
  // With an empty rule, make doesn't stop when an input has since been deleted or renamed.
  for (const std::string& f : files) out += dep_escape_path(f) + ":\n";
  std::vector<std::string> envs;
  for (const host::EnvRead& r : ex.env_reads()) {
    std::string line = "# env-dep:" + dep_escape_env(r.name);
    // An unset variable is written without `=`, an empty one with it. A value that isn't valid
    // UTF-8 is left out, so it looks like an unset one.
    if (r.value && plugin::is_valid_utf8(*r.value)) {
      line += '=';
      line += dep_escape_env(*r.value);
    }
    envs.push_back(std::move(line));
  }
  // Makes the text independent of the order in which the variables were read.
  std::sort(envs.begin(), envs.end());
  if (!envs.empty()) {
    out += "\n";
    for (const std::string& e : envs) out += e + "\n";
  }
  return out;
}

plugin::Diagnostic lex_diagnostic(const LexError& e) {
  plugin::Diagnostic d = plugin::Diagnostic::spanned(e.span, plugin::Level::Error, e.message);
  for (const auto& [span, note] : e.notes) d.span_note(span, note);
  return d;
}

// Seconds per phase of one run, for --time-phases.
class PhaseClock {
 public:
  explicit PhaseClock(bool on) : on_(on), last_(std::chrono::steady_clock::now()) {}
  // Ends the current phase under `name`.
  void lap(const char* name) {
    if (!on_) return;
    auto now = std::chrono::steady_clock::now();
    laps_.emplace_back(name, std::chrono::duration<double>(now - last_).count());
    last_ = now;
  }
  // Counts `s` seconds of phase `from` under `to` instead.
  void move(const char* from, const char* to, double s) {
    // The total stays the same only if exactly one lap is named `from`: with 5 s of `expand`,
    // moving 1 s to `print` leaves 4 and 1. Each further lap of that name would lose `s` as well.
    if (!on_) return;
    for (auto& [n, v] : laps_) {
      if (n == from) v -= s;
    }
    laps_.emplace_back(to, s);
  }
  // Sums because a name can occur twice: `write` has the share moved out of `expand` and the lap
  // at the end of the run.
  double seconds(std::string_view name) const {
    double total = 0;
    for (const auto& [n, s] : laps_) {
      if (n == name) total += s;
    }
    return total;
  }
  // One `phase NAME SECONDS` line per phase on stderr: the host's own
  // phases, and the expansion split into the host's walk and its calls.
  void report(const plugin::CallTimes& t) const {
    if (!on_) return;
    auto s = [](uint64_t ns) { return static_cast<double>(ns) / 1e9; };
    const uint64_t* p = t.plugin;
    double cross = s(t.host_encode + t.host_decode + p[TESSOC_PHASE_DECODE] + p[TESSOC_PHASE_ENCODE]);
    double plugin_work = s(p[TESSOC_PHASE_DECODE] + p[TESSOC_PHASE_MACRO] + p[TESSOC_PHASE_ENCODE]);
    double in_calls = s(t.total);
    std::ostringstream out;
    out.setf(std::ios::fixed);
    out.precision(6);
    auto line = [&](const char* name, double v) { out << "phase " << name << ' ' << v << '\n'; };
    line("read", seconds("read"));
    line("load", seconds("load"));
    line("lex", seconds("lex"));
    // Printing and writing were already moved out of `expand`, so taking off the calls leaves the
    // host's own walk.
    line("walk", seconds("expand") - in_calls);
    line("cross", cross);
    // Its parts: our inputs to bytes, the plug-in reading them, the plug-in
    // writing its output, our reading of that.
    line("cross-encode-input", s(t.host_encode));
    line("cross-decode-input", s(p[TESSOC_PHASE_DECODE]));
    line("cross-encode-output", s(p[TESSOC_PHASE_ENCODE]));
    line("cross-decode-output", s(t.host_decode));
    line("parse", s(p[TESSOC_PHASE_PARSE]));
    line("shape", s(p[TESSOC_PHASE_SHAPE]));
    // Parse and shape are counted as parts of the macro phase, so they are taken off here.
    line("generate", s(p[TESSOC_PHASE_MACRO] - p[TESSOC_PHASE_PARSE] - p[TESSOC_PHASE_SHAPE]));
    // The rest of the calls: entry trampolines and copying results.
    line("call-other", in_calls - s(t.host_encode + t.host_decode) - plugin_work);
    line("print", seconds("print"));
    line("write", seconds("write"));
    double total = 0;
    // Adds up the laps, not the lines above, which overlap: `cross` is printed both whole and in
    // parts.
    for (const auto& lap : laps_) total += lap.second;
    line("total", total);
    out << "calls " << t.calls << '\n';
    std::cerr << out.str();
  }

 private:
  bool on_;
  std::chrono::steady_clock::time_point last_;
  std::vector<std::pair<std::string, double>> laps_;
};

int run(const Options& o) {
  PhaseClock clock(o.time_phases);
  plugin::CallTimes times;
  std::string text = read_file(o.input);
  host::normalize_newlines(text);
  clock.lap("read");
  SourceMap sources;
  uint32_t file = sources.add_file(o.input, text);
  host::Reporter reporter(sources, std::cerr);
  host::Expander ex(sources, reporter);
  for (const auto& [k, v] : o.env) ex.set_env(k, v);
  for (const auto& [k, v] : o.cfg) ex.add_cfg(k, v);
  if (o.time_phases) ex.time_phases(&times);

  if (o.default_plugins) {
    // A default plug-in that is missing would leave every derive and macro
    // call unexpanded without a word: that is an error.
    constexpr const char* kHint = " (--no-default-plugins runs without them)";
    const std::vector<fs::path> paths = default_plugin_paths();
    if (paths.empty()) {
      throw Fatal{std::string("cannot find the default plug-ins: the host's own path is unknown") + kHint};
    }
    for (const fs::path& p : paths) {
      std::error_code ec;
      if (!fs::exists(p, ec)) {
        throw Fatal{"cannot load default plug-in " + p.string() + ": " + (ec ? ec.message() : "no such file") + kHint};
      }
      std::string error;
      auto plugin = plugin::Plugin::load(p.string(), error);
      if (!plugin) throw Fatal{"cannot load default plug-in " + p.string() + ": " + error + kHint};
      ex.add_plugin(std::move(plugin));
    }
  }
  for (const std::string& p : o.plugins) {
    std::string error;
    auto plugin = plugin::Plugin::load(p, error);
    if (!plugin) throw Fatal{"cannot load plug-in " + p + ": " + error};
    ex.add_plugin(std::move(plugin));
  }

  clock.lap("load");
  LexResult lexed = lex(text, file);
  for (const LexError& e : lexed.errors) reporter.report(lex_diagnostic(e));
  clock.lap("lex");
  // Printed piece by piece as the expansion goes, so the expanded tokens of
  // the whole file are never held at once; a large output is written out as
  // it grows, so neither is its whole text.
  Output output(o.output);
  double printing = 0;
  double writing = 0;
  ex.expand_file(lexed.tokens, [&](const TokenStream& piece) {
    auto t0 = std::chrono::steady_clock::now();
    std::string text = print_pretty(piece);
    auto t1 = std::chrono::steady_clock::now();
    output.add(text);
    printing += std::chrono::duration<double>(t1 - t0).count();
    writing += std::chrono::duration<double>(std::chrono::steady_clock::now() - t1).count();
  });
  clock.lap("expand");
  clock.move("expand", "print", printing);
  clock.move("expand", "write", writing);
  output.finish();
  if (!o.dep_info.empty()) {
    std::string target = o.output;
    if (target.empty()) {
      target = o.input;
      if (target.size() > 3 && target.ends_with(".rs")) target.resize(target.size() - 3);
      target += ".expanded.rs";
    }
    write_file(o.dep_info, dep_info(target, o.input, ex));
  }
  clock.lap("write");
  clock.report(times);
  return reporter.error_count() > 0 ? 1 : 0;
}

// The stack of the thread that runs the expansion.
constexpr size_t kStackBytes = size_t{512} << 20;

// Carries the options to the worker thread and the result back; main reads it only after the join.
struct Job {
  const Options* options = nullptr;
  int status = 2;
  std::string fatal;
};

void* run_job(void* arg) {
  auto* job = static_cast<Job*>(arg);
  // Nothing may escape from a thread's start function, as that would end the process without the
  // message and status main reports.
  try {
    job->status = run(*job->options);
  } catch (const Fatal& f) {
    job->fatal = f.message;
    job->status = 2;
  } catch (const std::exception& e) {
    job->fatal = e.what();
    job->status = 2;
  }
  return nullptr;
}

}  // namespace

int main(int argc, char** argv) {
  Options options;
  try {
    options = parse_args(argc, argv);
  } catch (const Fatal& f) {
    std::cerr << "tessoc-expand: " << f.message << " (" << kUsage << ")\n";
    return 2;
  }
  // Deeply nested sources are walked recursively: give the walk room. The
  // default stack would let deep input crash, so without this one the run
  // stops.
  Job job;
  job.options = &options;
  pthread_attr_t attr;
  pthread_t thread;
  int err = pthread_attr_init(&attr);
  if (err == 0) {
    err = pthread_attr_setstacksize(&attr, kStackBytes);
    if (err == 0) err = pthread_create(&thread, &attr, &run_job, &job);
    pthread_attr_destroy(&attr);
    if (err == 0) err = pthread_join(thread, nullptr);
  }
  if (err != 0) {
    std::cerr << "tessoc-expand: cannot start the expansion on a thread with a " << (kStackBytes >> 20)
              << " MiB stack: " << std::strerror(err) << '\n';
    return 2;
  }
  if (!job.fatal.empty()) std::cerr << "tessoc-expand: " << job.fatal << '\n';
  return job.status;
}
