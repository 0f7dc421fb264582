// The target that compiles the precompiled header for the libraries; it has no code of its own.
