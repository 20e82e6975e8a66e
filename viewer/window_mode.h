#pragma once

namespace bookview {

// Opens the eBook's window and runs until it ends. Returns the process exit code.
int runWindow(int argc, char** argv);

} // namespace bookview
