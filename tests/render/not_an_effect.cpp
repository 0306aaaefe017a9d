// A shared library with no plugMain: what qv-render must refuse as "not an FFGL plugin".

extern "C" __attribute__((visibility("default"))) int NotAnEffect() {
    return 42;
}
