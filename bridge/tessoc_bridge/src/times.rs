//! The bridge's own time, for the benchmarks: with TESSOC_BRIDGE_TIMES=PATH
//! in the compiler's environment, PATH.CRATE holds after every call of the
//! crate's macros the totals so far: the time spent converting inputs, in the plug-in and building
//! outputs (and the plug-in's own phases). Rewritten in place with one
//! write, so that a benchmark may stop the compiler as soon as the
//! expansion is over. Unset, no clock is read.

use std::cell::RefCell;
use std::fs::File;
use std::os::unix::fs::FileExt;
use std::sync::OnceLock;
use std::time::Instant;

/// Phases the plug-in reports (TESSOC_PHASE_*).
pub(crate) const PLUGIN_PHASES: usize = 5;

// Each proc-macro crate links its own copy of this code, so its own file.
static FILE: OnceLock<Option<File>> = OnceLock::new();

fn file() -> Option<&'static File> {
    FILE.get().and_then(Option::as_ref)
}

/// Whether the calls are timed; `krate` names the file.
pub(crate) fn enabled_for(krate: &str) -> bool {
    FILE.get_or_init(|| {
        let mut path = std::env::var_os("TESSOC_BRIDGE_TIMES")?;
        path.push(format!(".{krate}"));
        File::create(path).ok()
    })
    .is_some()
}

pub(crate) fn enabled() -> bool {
    file().is_some()
}

#[derive(Default)]
struct Totals {
    calls: u64,
    input: u64,
    call: u64,
    output: u64,
    plugin: [u64; PLUGIN_PHASES],
}

impl Totals {
    fn write(&self) {
        let Some(f) = file() else { return };
        let s = |ns: u64| ns as f64 / 1e9;
        let p = &self.plugin;
        // Fixed widths: a shorter line never leaves the end of a longer one.
        let line = format!(
            "tessoc-bridge: calls {:12} input {:14.6} call {:14.6} output {:14.6} plugin-decode {:14.6} plugin-macro {:14.6} plugin-encode {:14.6}\n",
            self.calls,
            s(self.input),
            s(self.call),
            s(self.output),
            s(p[0]),
            s(p[1]),
            s(p[4])
        );
        let _ = f.write_at(line.as_bytes(), 0);
    }
}

thread_local! {
    static TOTALS: RefCell<Totals> = RefCell::new(Totals::default());
}

/// Marks of one call: started, input converted, plug-in returned.
pub(crate) struct Marks {
    pub(crate) start: Instant,
    pub(crate) input: Instant,
    pub(crate) call: Instant,
}

pub(crate) fn now() -> Option<Instant> {
    enabled().then(Instant::now)
}

pub(crate) fn start(krate: &str) -> Option<Instant> {
    enabled_for(krate).then(Instant::now)
}

pub(crate) fn record(marks: Marks, plugin: &[u64; PLUGIN_PHASES]) {
    let end = Instant::now();
    let ns = |a: Instant, b: Instant| b.duration_since(a).as_nanos() as u64;
    let _ = TOTALS.try_with(|t| {
        let mut t = t.borrow_mut();
        t.calls += 1;
        t.input += ns(marks.start, marks.input);
        t.call += ns(marks.input, marks.call);
        t.output += ns(marks.call, end);
        for (a, b) in t.plugin.iter_mut().zip(plugin) {
            *a += b;
        }
        t.write();
    });
}
