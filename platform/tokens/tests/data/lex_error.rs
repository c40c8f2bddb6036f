fn broken() {
    let ok = 1;
    let s = "never closed;
}
