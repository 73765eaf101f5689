// The program's entry: puts the resident state into its initial state, installs the two
// hooks and stays resident.
#pragma once

[[noreturn]] void startInstaller();
