#pragma once

// Where the calling thread's time went, for time bounds that hold on a busy
// machine: a thread's own work and waits are told apart from the time the
// machine made it wait for a processor, which only grows with the load.

// The processor time the calling thread has used, in milliseconds.
double threadCpuMs();

// How long the calling thread has waited, ready to run, for a processor, in
// milliseconds; 0 where the kernel does not tell.
double threadRunQueueWaitMs();
