//! The C interface of platform/plugin/tessoc_plugin.h, as Rust types.

use std::os::raw::{c_char, c_int, c_void};

pub const ABI_VERSION: u32 = 2;

pub const KIND_DERIVE: u32 = 0;
pub const KIND_ATTRIBUTE: u32 = 1;
pub const KIND_FUNCTION: u32 = 2;

pub const DIAG_ERROR: u32 = 0;
pub const DIAG_WARNING: u32 = 1;
pub const DIAG_NOTE: u32 = 2;
pub const DIAG_HELP: u32 = 3;

pub const STATUS_OK: u32 = 0;
pub const STATUS_FAILED: u32 = 1;

#[repr(C)]
#[derive(Clone, Copy, Debug, Default, PartialEq, Eq, Hash)]
pub struct Span {
    pub file: u32,
    pub lo: u32,
    pub hi: u32,
}

#[repr(C)]
#[derive(Clone, Copy)]
pub struct Str {
    pub ptr: *const c_char,
    pub len: usize,
}

#[repr(C)]
pub struct Bytes {
    pub data: *const u8,
    pub len: usize,
}

pub type WriteFn = unsafe extern "C" fn(out: *mut c_void, data: *const c_char, len: usize);

#[repr(C)]
pub struct DiagPart {
    pub level: u32,
    pub has_span: u32,
    pub span: Span,
    pub message: Str,
}

#[repr(C)]
pub struct HostServices {
    pub abi_version: u32,
    pub struct_size: u32,
    pub ctx: *mut c_void,
    pub join: unsafe extern "C" fn(*mut c_void, Span, Span, *mut Span) -> c_int,
    pub local_file: unsafe extern "C" fn(*mut c_void, Span, WriteFn, *mut c_void) -> c_int,
    pub emit_diagnostic: unsafe extern "C" fn(*mut c_void, *const DiagPart, usize),
    pub env_var: unsafe extern "C" fn(*mut c_void, Str, WriteFn, *mut c_void) -> c_int,
    pub track_path: unsafe extern "C" fn(*mut c_void, Str),
    pub is_available: unsafe extern "C" fn(*mut c_void) -> c_int,
    pub add_phase_time: Option<unsafe extern "C" fn(*mut c_void, u32, u64)>,
}

#[repr(C)]
pub struct CallResult {
    pub status: u32,
    pub data: *mut u8,
    pub len: usize,
    pub release: Option<unsafe extern "C" fn(*mut u8, usize)>,
}

#[repr(C)]
pub struct PluginShared {
    pub abi_version: u32,
    pub runtime: *const c_char,
}

pub type EntryFn = unsafe extern "C" fn(
    shared: *const PluginShared,
    host: *const HostServices,
    inputs: *const Bytes,
    input_count: usize,
    result: *mut CallResult,
);

#[repr(C)]
pub struct EntryRecord {
    pub shared: *const PluginShared,
    pub call: Option<EntryFn>,
}

#[repr(C)]
pub struct MacroEntry {
    pub kind: u32,
    pub name: *const c_char,
    pub helpers: *const *const c_char,
    pub helper_count: usize,
    pub entry: EntryRecord,
}

/// The table a plug-in exports as `tessoc_plugin_registration`.
#[repr(C)]
pub struct Registration {
    pub abi_version: u32,
    pub entry_size: u32,
    pub entries: *const MacroEntry,
    pub entry_count: usize,
}

// Immutable data of the linked plug-in.
unsafe impl Sync for Registration {}
