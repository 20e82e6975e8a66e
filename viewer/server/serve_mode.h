#pragma once

namespace bookview {

// Loads the book from the running file, serves it on 127.0.0.1 and prints the start address, until
// SIGINT or SIGTERM. Returns the process exit code.
int runServeMode(int argc, char** argv);

} // namespace bookview
