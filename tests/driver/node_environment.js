// Linked before a test program for node (--pre-js): the process's
// environment, which such a program does not see by itself, copied into the
// one that getenv() reads before main starts.
Module['preRun'] = Module['preRun'] || [];
Module['preRun'].push(() => Object.assign(ENV, process.env));
