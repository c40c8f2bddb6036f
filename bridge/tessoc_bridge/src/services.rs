//! The host services of one call, made of the compiler's own. With the
//! unstable APIs (nightly, or RUSTC_BOOTSTRAP=1): tracked environment and
//! paths, `proc_macro::Diagnostic`. Without them: the process environment,
//! no path tracking, and errors as `compile_error!` at their span, notes and
//! helps folded into the text, put before the macro's output.
//!
//! A callback never unwinds into the plug-in: a panic in one is kept and
//! raised again once the plug-in has returned, and the services refuse
//! further work meanwhile.

use std::any::Any;
use std::os::raw::{c_char, c_int, c_void};
use std::panic::{catch_unwind, AssertUnwindSafe};

use proc_macro::TokenTree;

use crate::ffi;
use crate::spans::SpanTable;

pub(crate) struct Context {
    pub(crate) spans: SpanTable,
    pub(crate) panic: Option<Box<dyn Any + Send>>,
    /// `compile_error!` invocations of the stable fallback, in order.
    #[cfg_attr(tessoc_nightly, allow(dead_code))]
    pub(crate) errors: Vec<TokenTree>,
    /// The plug-in's phase times, when the bridge is timed.
    pub(crate) phases: [u64; crate::times::PLUGIN_PHASES],
}

pub(crate) fn table(ctx: &mut Context) -> ffi::HostServices {
    ffi::HostServices {
        abi_version: ffi::ABI_VERSION,
        struct_size: std::mem::size_of::<ffi::HostServices>() as u32,
        ctx: ctx as *mut Context as *mut c_void,
        join,
        local_file,
        emit_diagnostic,
        env_var,
        track_path,
        is_available,
        add_phase_time: if crate::times::enabled() { Some(add_phase_time) } else { None },
    }
}

unsafe extern "C" fn add_phase_time(ctx: *mut c_void, phase: u32, ns: u64) {
    guarded(ctx, (), |c| {
        if let Some(t) = c.phases.get_mut(phase as usize) {
            *t += ns;
        }
    })
}

fn guarded<R>(ctx: *mut c_void, refused: R, f: impl FnOnce(&mut Context) -> R) -> R {
    // SAFETY: `ctx` is the Context of the running call, which the caller
    // does not touch until the plug-in returns.
    let ctx = unsafe { &mut *(ctx as *mut Context) };
    if ctx.panic.is_some() {
        return refused;
    }
    match catch_unwind(AssertUnwindSafe(|| f(ctx))) {
        Ok(r) => r,
        Err(p) => {
            ctx.panic = Some(p);
            refused
        }
    }
}

unsafe fn bytes<'a>(ptr: *const c_char, len: usize) -> &'a [u8] {
    if ptr.is_null() || len == 0 {
        &[]
    } else {
        std::slice::from_raw_parts(ptr as *const u8, len)
    }
}

unsafe extern "C" fn join(ctx: *mut c_void, a: ffi::Span, b: ffi::Span, out: *mut ffi::Span) -> c_int {
    guarded(ctx, 0, |c| {
        match c.spans.join(a, b) {
            Some(j) if !out.is_null() => {
                // SAFETY: the plug-in's out-parameter.
                unsafe { *out = j };
                1
            }
            _ => 0,
        }
    })
}

unsafe extern "C" fn local_file(ctx: *mut c_void, span: ffi::Span, write: ffi::WriteFn, out: *mut c_void) -> c_int {
    guarded(ctx, 0, |c| match c.spans.local_file(span) {
        Some(path) => {
            let p = path.as_os_str().as_encoded_bytes();
            // SAFETY: the plug-in's writer, given our bytes for the call only.
            unsafe { write(out, p.as_ptr() as *const c_char, p.len()) };
            1
        }
        None => 0,
    })
}

unsafe extern "C" fn env_var(ctx: *mut c_void, name: ffi::Str, write: ffi::WriteFn, out: *mut c_void) -> c_int {
    // SAFETY: the name lives for the call.
    let name = unsafe { bytes(name.ptr, name.len) };
    guarded(ctx, 0, |_| {
        // A name the environment cannot hold is simply not set.
        let Ok(name) = std::str::from_utf8(name) else { return 0 };
        if name.is_empty() || name.contains(['=', '\0']) {
            return 0;
        }
        match read_env(name) {
            Some(v) => {
                // SAFETY: as in local_file.
                unsafe { write(out, v.as_ptr() as *const c_char, v.len()) };
                1
            }
            None => 0,
        }
    })
}

#[cfg(tessoc_nightly)]
fn read_env(name: &str) -> Option<Vec<u8>> {
    use std::env::VarError;
    match proc_macro::tracked::env_var(name) {
        Ok(v) => Some(v.into_bytes()),
        Err(VarError::NotUnicode(v)) => Some(v.into_encoded_bytes()),
        Err(VarError::NotPresent) => None,
    }
}

#[cfg(not(tessoc_nightly))]
fn read_env(name: &str) -> Option<Vec<u8>> {
    std::env::var_os(name).map(|v| v.into_encoded_bytes())
}

unsafe extern "C" fn track_path(ctx: *mut c_void, path: ffi::Str) {
    // SAFETY: the path lives for the call.
    let path = unsafe { bytes(path.ptr, path.len) };
    guarded(ctx, (), |_| {
        #[cfg(tessoc_nightly)]
        if let Ok(p) = std::str::from_utf8(path) {
            proc_macro::tracked::path(p);
        }
        #[cfg(not(tessoc_nightly))]
        let _ = path;
    })
}

unsafe extern "C" fn is_available(ctx: *mut c_void) -> c_int {
    guarded(ctx, 0, |_| proc_macro::is_available() as c_int)
}

unsafe extern "C" fn emit_diagnostic(ctx: *mut c_void, parts: *const ffi::DiagPart, count: usize) {
    if parts.is_null() || count == 0 {
        return;
    }
    // SAFETY: `count` parts, alive for the call.
    let parts = unsafe { std::slice::from_raw_parts(parts, count) };
    guarded(ctx, (), |c| emit(c, parts))
}

fn message(p: &ffi::DiagPart) -> String {
    // SAFETY: the message lives for the call.
    String::from_utf8_lossy(unsafe { bytes(p.message.ptr, p.message.len) }).into_owned()
}

#[cfg(tessoc_nightly)]
fn emit(c: &mut Context, parts: &[ffi::DiagPart]) {
    use proc_macro::{Diagnostic, Level};
    let level = |l: u32| match l {
        ffi::DIAG_WARNING => Level::Warning,
        ffi::DIAG_NOTE => Level::Note,
        ffi::DIAG_HELP => Level::Help,
        _ => Level::Error,
    };
    let main = &parts[0];
    let mut d = if main.has_span != 0 {
        Diagnostic::spanned(c.spans.back(main.span), level(main.level), message(main))
    } else {
        Diagnostic::new(level(main.level), message(main))
    };
    for p in &parts[1..] {
        let m = message(p);
        d = if p.has_span != 0 {
            let s = c.spans.back(p.span);
            match p.level {
                ffi::DIAG_NOTE => d.span_note(s, m),
                ffi::DIAG_HELP => d.span_help(s, m),
                ffi::DIAG_WARNING => d.span_warning(s, m),
                _ => d.span_error(s, m),
            }
        } else {
            match p.level {
                ffi::DIAG_NOTE => d.note(m),
                ffi::DIAG_HELP => d.help(m),
                ffi::DIAG_WARNING => d.warning(m),
                _ => d.error(m),
            }
        };
    }
    d.emit();
}

#[cfg(not(tessoc_nightly))]
fn emit(c: &mut Context, parts: &[ffi::DiagPart]) {
    let main = &parts[0];
    // A stable proc macro has no way to warn.
    if main.level == ffi::DIAG_WARNING {
        return;
    }
    let span = if main.has_span != 0 { c.spans.back(main.span) } else { proc_macro::Span::call_site() };
    let mut text = message(main);
    for p in &parts[1..] {
        let label = match p.level {
            ffi::DIAG_NOTE => "note",
            ffi::DIAG_HELP => "help",
            ffi::DIAG_WARNING => "warning",
            _ => "error",
        };
        text.push('\n');
        text.push_str(label);
        text.push_str(": ");
        text.push_str(&message(p));
        if p.has_span != 0 {
            let s = c.spans.back(p.span);
            text.push_str(&format!(" (at {}:{}:{})", s.file(), s.line(), s.column()));
        }
    }
    compile_error(&mut c.errors, &text, span);
}

/// `::core::compile_error! { "text" }`, every token at `span`.
#[cfg_attr(tessoc_nightly, allow(dead_code))]
pub(crate) fn compile_error(out: &mut Vec<TokenTree>, text: &str, span: proc_macro::Span) {
    use proc_macro::{Delimiter, Group, Ident, Literal, Punct, Spacing, TokenStream};
    let punct = |c, spacing| {
        let mut p = Punct::new(c, spacing);
        p.set_span(span);
        TokenTree::Punct(p)
    };
    let mut lit = Literal::string(text);
    lit.set_span(span);
    let mut body = Group::new(Delimiter::Brace, TokenStream::from(TokenTree::Literal(lit)));
    body.set_span(span);
    out.extend([
        punct(':', Spacing::Joint),
        punct(':', Spacing::Alone),
        TokenTree::Ident(Ident::new("core", span)),
        punct(':', Spacing::Joint),
        punct(':', Spacing::Alone),
        TokenTree::Ident(Ident::new("compile_error", span)),
        punct('!', Spacing::Alone),
        TokenTree::Group(body),
    ]);
}
