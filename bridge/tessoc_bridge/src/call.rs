//! One invocation: encode, call the plug-in's entry, decode or fail.

use std::cell::RefCell;
use std::ffi::CStr;
use std::panic::{catch_unwind, resume_unwind, AssertUnwindSafe};

use proc_macro::TokenStream;

use crate::decode::Decoder;
use crate::encode::Encoder;
use crate::ffi;
use crate::services::{self, Context};
use crate::spans::SpanTable;
use crate::times;

/// Buffers reused by the calls of a thread (the compiler expands on one).
#[derive(Default)]
struct Buffers {
    inputs: Vec<Vec<u8>>,
    encoder: Encoder,
    decoder: Decoder,
}

thread_local! {
    static BUFFERS: RefCell<Buffers> = RefCell::new(Buffers::default());
}

fn kind_name(kind: u32) -> &'static str {
    match kind {
        ffi::KIND_DERIVE => "derive",
        ffi::KIND_ATTRIBUTE => "attribute",
        _ => "function-like macro",
    }
}

fn find<'a>(table: &'a ffi::Registration, krate: &str, kind: u32, name: &str) -> &'a ffi::MacroEntry {
    if table.abi_version != ffi::ABI_VERSION || table.entry_size as usize != std::mem::size_of::<ffi::MacroEntry>() {
        panic!(
            "{krate}: the linked plug-in has interface version {}, the bridge {}",
            table.abi_version,
            ffi::ABI_VERSION
        );
    }
    let entries: &[ffi::MacroEntry] = if table.entries.is_null() {
        &[]
    } else {
        // SAFETY: the plug-in's static table of `entry_count` entries.
        unsafe { std::slice::from_raw_parts(table.entries, table.entry_count) }
    };
    entries
        .iter()
        // SAFETY: entry names are the table's NUL-terminated static strings.
        .find(|e| e.kind == kind && !e.name.is_null() && unsafe { CStr::from_ptr(e.name) }.to_bytes() == name.as_bytes())
        .unwrap_or_else(|| panic!("{krate}: the plug-in has no {} `{name}`", kind_name(kind)))
}

/// Frees the plug-in's result buffer, whatever happens after the call.
struct Answer(ffi::CallResult);

impl Answer {
    fn bytes(&self) -> &[u8] {
        if self.0.data.is_null() || self.0.len == 0 {
            &[]
        } else {
            // SAFETY: the plug-in's buffer of `len` bytes, alive until released.
            unsafe { std::slice::from_raw_parts(self.0.data, self.0.len) }
        }
    }
}

impl Drop for Answer {
    fn drop(&mut self) {
        if let (false, Some(release)) = (self.0.data.is_null(), self.0.release) {
            // SAFETY: handed back exactly once, as the interface asks.
            unsafe { release(self.0.data, self.0.len) };
        }
    }
}

/// Runs the entry `name` of the plug-in's table on the invocation's inputs:
/// one for a derive or a function-like macro, the arguments and the item
/// for an attribute. `krate` names the crate in messages.
pub fn call<const N: usize>(
    table: &'static ffi::Registration,
    krate: &str,
    kind: u32,
    name: &str,
    inputs: [TokenStream; N],
) -> TokenStream {
    let entry = find(table, krate, kind, name);
    let Some(run) = entry.entry.call else { panic!("{krate}: the plug-in's `{name}` has no entry function") };
    let start = times::start(krate);
    let mut bufs = BUFFERS.with(|b| std::mem::take(&mut *b.borrow_mut()));
    let mut ctx = Context { spans: SpanTable::new(), panic: None, errors: Vec::new(), phases: Default::default() };

    bufs.inputs.resize_with(N.max(bufs.inputs.len()), Vec::new);
    for (stream, buf) in inputs.into_iter().zip(bufs.inputs.iter_mut()) {
        bufs.encoder.encode(stream, &mut ctx.spans, buf);
    }
    let encoded: [ffi::Bytes; N] = std::array::from_fn(|i| ffi::Bytes { data: bufs.inputs[i].as_ptr(), len: bufs.inputs[i].len() });
    let services = services::table(&mut ctx);
    let input_done = times::now();
    let mut answer = Answer(ffi::CallResult { status: u32::MAX, data: std::ptr::null_mut(), len: 0, release: None });
    // SAFETY: the entry of the linked plug-in, called as the interface says:
    // inputs and services live for the call, `ctx` is not used meanwhile.
    unsafe { run(entry.entry.shared, &services, encoded.as_ptr(), N, &mut answer.0) };
    drop(encoded);
    let call_done = times::now();
    if let Some(p) = ctx.panic.take() {
        resume_unwind(p);
    }

    let result = match answer.0.status {
        ffi::STATUS_OK => {
            let decoded = catch_unwind(AssertUnwindSafe(|| bufs.decoder.decode(answer.bytes(), &mut ctx.spans)));
            match decoded {
                Ok(Ok(stream)) => Ok(stream),
                Ok(Err(e)) => Err(e),
                // The compiler refused a token (an identifier that is none).
                Err(p) => Err(panic_text(&p).unwrap_or_else(|| "a token the compiler refuses".into())),
            }
        }
        ffi::STATUS_FAILED => {
            let message = String::from_utf8_lossy(answer.bytes()).into_owned();
            drop(answer);
            BUFFERS.with(|b| *b.borrow_mut() = bufs);
            return failed(ctx, message);
        }
        s => Err(format!("unknown call status {s}")),
    };
    drop(answer);
    BUFFERS.with(|b| *b.borrow_mut() = bufs);
    match result {
        Ok(stream) => {
            let phases = ctx.phases;
            let out = with_errors(ctx, stream);
            if let (Some(start), Some(input), Some(call)) = (start, input_done, call_done) {
                times::record(times::Marks { start, input, call }, &phases);
            }
            out
        }
        Err(e) => panic!("{krate}::{name}: the plug-in answered with a malformed token stream: {e}"),
    }
}

fn panic_text(p: &Box<dyn std::any::Any + Send>) -> Option<String> {
    p.downcast_ref::<&str>().map(|s| s.to_string()).or_else(|| p.downcast_ref::<String>().cloned())
}

/// The plug-in reported a failure: a panic with its message, as a Rust
/// macro's panic. Errors of the stable fallback would die with the panic,
/// so then the failure joins them as one more `compile_error!`.
fn failed(ctx: Context, message: String) -> TokenStream {
    #[cfg(not(tessoc_nightly))]
    if !ctx.errors.is_empty() {
        let mut errors = ctx.errors;
        let text = if message.is_empty() { "the macro panicked".to_string() } else { message };
        services::compile_error(&mut errors, &text, proc_macro::Span::call_site());
        return errors.into_iter().collect();
    }
    let _ = ctx;
    if message.is_empty() {
        // A panic without a message, as the plug-in gave none.
        resume_unwind(Box::new(()));
    }
    resume_unwind(Box::new(message));
}

fn with_errors(ctx: Context, stream: TokenStream) -> TokenStream {
    if ctx.errors.is_empty() {
        return stream;
    }
    let mut out: TokenStream = ctx.errors.into_iter().collect();
    out.extend(stream);
    out
}
