// Reference decoder: TOML on stdin, its JSON description on stdout.
// (Being written.)
int main() { return 2; }
