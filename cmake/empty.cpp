// Keeps a library target valid while its directory is still empty.
