//! The test plug-in (tests/plugin), run by the compiler in the bridge's tests.
tessoc_bridge::plugin! {
    function echo;
    function nest;
    function recurse;
    function emit_diag;
    function env_probe;
    function track;
    function fail;
    function throw_foreign;
    function host_info;
    function call_site_error;
    function spanned_error;
    function deep_error;
    attribute echo_attr;
    attribute show_attr;
    derive ShowInput(show_helper);
    derive NameOf(name_of);
    derive CountFields(count_skip);
    derive Panics;
}
