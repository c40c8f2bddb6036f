/*
 * Loads macro libraries and runs their macros across a C boundary. load opens a library, checks
 * its registration table and copies out the macro descriptions; call_macro encodes token streams
 * to bytes, or takes them already encoded, and hands over to call_with. That builds a table of C
 * callbacks around a CallContext on its stack, runs the entry and turns the result into a
 * CallOutcome. Callbacks leave their first failure in that context, which is read once the entry
 * has returned, before its status or output is considered.
 */
#include "plugin/loader.h"

#include <dlfcn.h>

#include <chrono>
#include <cstring>
#include <exception>
#include <string>
#include <string_view>

namespace tessoc::plugin {
namespace {

Span from_c(tessoc_span s) { return {s.file, s.lo, s.hi}; }
tessoc_span to_c(Span s) { return {s.file, s.lo, s.hi}; }
std::string_view from_c(tessoc_str s) { return s.ptr ? std::string_view(s.ptr, s.len) : std::string_view(); }

// What the C callbacks of one call see: the host's services, and the first
// thing they could not do. Exceptions must not cross back into the plug-in,
// and nothing the plug-in handed over may vanish: a callback that fails makes
// the whole call fail with that reason.
struct CallContext {
  explicit CallContext(CallServices& services) : svc(services) {}
  CallServices& svc;
  bool failed = false;
  std::string failure;

  // Only the first failure is kept, since later ones may merely follow from it. The flag is set
  // before the text is built, so running out of memory cannot hide the failure.
  void fail(std::string_view what, std::string_view detail = {}) noexcept {
    if (failed) return;
    failed = true;
    try {
      failure = std::string(what);
      if (!detail.empty()) failure.append(": ").append(detail);
    } catch (...) {
      failure.clear();  // out of memory: the call still fails, without the text
    }
  }
};

CallContext& context(void* ctx) { return *static_cast<CallContext*>(ctx); }

// Runs one callback on the host's services; an exception is recorded as the
// call's failure, `what` followed by the exception's text, and `fallback`
// is returned.
template <class R, class F>
R guarded(void* ctx, const char* what, R fallback, F&& f) noexcept {
  CallContext& c = context(ctx);
  try {
    return f(c.svc);
  } catch (const std::exception& e) {
    c.fail(what, e.what());
  } catch (...) {
    c.fail(what, "an exception without a message");
  }
  // For a query the plug-in sees the same answer as for "nothing found"; only the flag in the
  // context tells the two apart, and call_with reads it afterwards.
  return fallback;
}

int c_join(void* ctx, tessoc_span a, tessoc_span b, tessoc_span* out) {
  return guarded(ctx, "the host could not join two spans", 0, [&](CallServices& svc) {
    auto s = svc.join(from_c(a), from_c(b));
    if (!s || !out) return 0;
    *out = to_c(*s);
    return 1;
  });
}

int c_local_file(void* ctx, tessoc_span span, tessoc_write_fn write, void* out) {
  return guarded(ctx, "the host could not find the file of a span", 0, [&](CallServices& svc) {
    auto path = svc.local_file(from_c(span));
    if (!path) return 0;
    write(out, path->data(), path->size());
    return 1;
  });
}

Level level_from_c(uint32_t level) {
  switch (level) {
    case TESSOC_DIAG_WARNING: return Level::Warning;
    case TESSOC_DIAG_NOTE: return Level::Note;
    case TESSOC_DIAG_HELP: return Level::Help;
    default: return Level::Error;
  }
}

void c_emit(void* ctx, const tessoc_diag_part* parts, size_t count) {
  if (!parts || count == 0) {
    context(ctx).fail("the macro emitted a diagnostic without a message");
    return;
  }
  guarded(ctx, "the host could not record a diagnostic", 0, [&](CallServices& svc) {
    std::vector<DiagnosticPart> ps;
    ps.reserve(count);
    for (size_t i = 0; i < count; ++i) {
      Level level = level_from_c(parts[i].level);
      // The main message is an error or a warning, whatever was sent.
      if (i == 0 && level != Level::Warning) level = Level::Error;
      std::optional<Span> span;
      if (parts[i].has_span) span = from_c(parts[i].span);
      // Diagnostic::span() dereferences the first part's span without a check, so the main message
      // must have one; later parts may go without.
      if (i == 0 && !span) span = Span::call_site();
      ps.push_back({level, span, std::string(from_c(parts[i].message))});
    }
    svc.emit(Diagnostic::from_parts(std::move(ps)));
    return 0;
  });
}

int c_env_var(void* ctx, tessoc_str name, tessoc_write_fn write, void* out) {
  return guarded(ctx, "the host could not read an environment variable", 0, [&](CallServices& svc) {
    auto v = svc.env_var(from_c(name));
    // Unset is 0, but a variable set to nothing still gives 1 with zero bytes written, so the two
    // stay distinct.
    if (!v) return 0;
    write(out, v->data(), v->size());
    return 1;
  });
}

void c_track_path(void* ctx, tessoc_str path) {
  std::string_view p = from_c(path);
  if (p.empty()) {
    context(ctx).fail("the macro tracked an empty path");
    return;
  }
  guarded(ctx, "the host could not record a tracked path", 0, [&](CallServices& svc) {
    svc.track_path(p);
    return 0;
  });
}

int c_is_available(void*) { return 1; }

void c_add_phase_time(void* ctx, uint32_t phase, uint64_t ns) {
  CallTimes* times = context(ctx).svc.phase_times();
  // The phase number comes from the plug-in and indexes a fixed array, so one outside it is
  // dropped. Times add up over calls.
  if (times && phase < TESSOC_PHASE_COUNT) times->plugin[phase] += ns;
}

uint64_t nanoseconds_since(std::chrono::steady_clock::time_point t0) {
  auto d = std::chrono::steady_clock::now() - t0;
  return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::nanoseconds>(d).count());
}

// Releases a result buffer however the call ends.
struct ResultGuard {
  // Zeroed so that an entry which writes nothing leaves no buffer and no release function to call.
  tessoc_result r{};
  ~ResultGuard() {
    if (r.data && r.release) r.release(r.data, r.len);
  }
};

bool valid_text(const char* s) { return s && *s && std::strlen(s) < 4096; }

}  // namespace

// Cuts at the first dot, not the last, so versioned names work: out/libshapes.so.2 becomes
// libshapes.so.2, then shapes.so.2, then shapes. A path without a slash, prefix or dot passes
// through that step unchanged.
std::string crate_name_from_path(std::string_view path) {
  size_t slash = path.find_last_of('/');
  std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
  if (name.starts_with("lib")) name.remove_prefix(3);
  size_t dot = name.find('.');
  if (dot != std::string_view::npos) name = name.substr(0, dot);
  return std::string(name);
}

std::unique_ptr<Plugin> Plugin::load(const std::string& path, std::string& error) {
  // Owned from the start, so each early return below also closes the library through the
  // destructor.
  std::unique_ptr<Plugin> p(new Plugin());
  p->path_ = path;
  p->crate_name_ = crate_name_from_path(path);
  // RTLD_NOW makes unresolved functions fail here, with a message, rather than in the middle of a
  // macro call; RTLD_LOCAL keeps the symbols of one plug-in from satisfying those of another.
  p->handle_ = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!p->handle_) {
    const char* e = dlerror();
    error = e ? e : "cannot load " + path;
    return nullptr;
  }
  auto* table = static_cast<const tessoc_registration*>(dlsym(p->handle_, TESSOC_REGISTRATION_SYMBOL));
  if (!table) {
    error = path + ": no symbol " TESSOC_REGISTRATION_SYMBOL;
    return nullptr;
  }
  if (table->abi_version != TESSOC_PLUGIN_ABI_VERSION) {
    error = path + ": plug-in interface version " + std::to_string(table->abi_version) + ", expected " +
            std::to_string(TESSOC_PLUGIN_ABI_VERSION);
    return nullptr;
  }
  // Entries are indexed with this build's stride, so a different entry size would make every entry
  // after the first start at the wrong place.
  if (table->entry_size != sizeof(tessoc_macro_entry) || (table->entry_count && !table->entries)) {
    error = path + ": malformed registration table";
    return nullptr;
  }
  for (size_t i = 0; i < table->entry_count; ++i) {
    const tessoc_macro_entry& e = table->entries[i];
    if (e.kind > TESSOC_KIND_FUNCTION || !valid_text(e.name) || !e.entry.call ||
        (e.helper_count && !e.helpers)) {
      error = path + ": malformed registration table entry " + std::to_string(i);
      return nullptr;
    }
    // Name and helpers are copied, but the entry record still points into the library, so a
    // MacroInfo, or a copy of it, must not be called once its Plugin is gone.
    MacroInfo info{static_cast<MacroKind>(e.kind), e.name, {}, e.entry};
    for (size_t h = 0; h < e.helper_count; ++h) {
      if (!valid_text(e.helpers[h])) {
        error = path + ": malformed helper attribute of " + info.name;
        return nullptr;
      }
      info.helpers.emplace_back(e.helpers[h]);
    }
    p->macros_.push_back(std::move(info));
  }
  return p;
}

Plugin::~Plugin() {
  if (handle_) dlclose(handle_);
}

namespace {

CallOutcome call_with(const MacroInfo& macro, CallServices& svc, std::span<const EncodedStream> inputs,
                      CallTimes* times, std::chrono::steady_clock::time_point t0) {
  std::vector<tessoc_bytes> bytes;
  bytes.reserve(inputs.size());
  for (const EncodedStream& e : inputs) bytes.push_back({e.data(), e.size()});
  tessoc_host_services table{};
  table.abi_version = TESSOC_PLUGIN_ABI_VERSION;
  table.struct_size = sizeof(tessoc_host_services);
  CallContext context(svc);
  table.ctx = &context;
  table.join = &c_join;
  table.local_file = &c_local_file;
  table.emit_diagnostic = &c_emit;
  table.env_var = &c_env_var;
  table.track_path = &c_track_path;
  table.is_available = &c_is_available;
  // Without timing the callback stays null, which tells the plug-in not to read its clock.
  if (times) {
    table.add_phase_time = &c_add_phase_time;
    ++times->calls;
  }

  // Declared before account, so it is destroyed after it: the buffer outlives decoding, and its
  // release is not counted in the times.
  ResultGuard result;
  macro.entry.call(macro.entry.shared, &table, bytes.data(), bytes.size(), &result.r);

  const auto t1 = times ? std::chrono::steady_clock::now() : std::chrono::steady_clock::time_point();
  struct Account {
    CallTimes* times;
    std::chrono::steady_clock::time_point t0, t1;
    ~Account() {
      if (!times) return;
      // Runs on each way out, so failed calls are timed as well; host_decode is then whatever was
      // spent since the entry returned.
      times->host_decode += nanoseconds_since(t1);
      times->total += nanoseconds_since(t0);
    }
  } account{times, t0, t1};
  CallOutcome out;
  // Decoded straight from the plug-in's buffer, which is released after.
  std::string_view data(reinterpret_cast<const char*>(result.r.data), result.r.data ? result.r.len : 0);
  if (context.failed) {
    // Something the macro handed over was lost: the call fails, whatever it
    // returned, so that the run reports it.
    out.message = context.failure.empty() ? std::string("the host could not serve the macro") : context.failure;
    // Both reasons are kept, giving for example: the host could not join two spans: X; the macro
    // failed too: Y.
    if (result.r.status != TESSOC_STATUS_OK && !data.empty()) {
      out.message->append("; the macro failed too: ").append(data);
    }
    return out;
  }
  if (result.r.status != TESSOC_STATUS_OK) {
    // An empty buffer leaves the message unset rather than set to empty text.
    if (!data.empty()) out.message = std::string(data);
    return out;
  }
  DecodeResult d = decode_stream(data, &svc);
  if (!d.stream) {
    out.message = "the macro returned a malformed token stream: " + d.error;
    return out;
  }
  out.ok = true;
  out.output = std::move(*d.stream);
  return out;
}

std::chrono::steady_clock::time_point start_time(CallTimes* times) {
  return times ? std::chrono::steady_clock::now() : std::chrono::steady_clock::time_point();
}

}  // namespace

CallOutcome call_macro(const MacroInfo& macro, CallServices& svc, std::span<const TokenStream> inputs) {
  CallTimes* times = svc.phase_times();
  const auto t0 = start_time(times);
  std::vector<EncodedStream> encoded;
  encoded.reserve(inputs.size());
  for (const TokenStream& s : inputs) encoded.push_back(encode(s));
  if (times) times->host_encode += nanoseconds_since(t0);
  return call_with(macro, svc, encoded, times, t0);
}

CallOutcome call_macro(const MacroInfo& macro, CallServices& svc, std::span<const EncodedStream> inputs) {
  CallTimes* times = svc.phase_times();
  // The clock starts here, so encoding done by the caller counts in neither host_encode nor total,
  // and a stream shared by several calls is not counted repeatedly.
  return call_with(macro, svc, inputs, times, start_time(times));
}

}  // namespace tessoc::plugin
