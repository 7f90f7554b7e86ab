// Reference encoder: a JSON description on stdin, TOML on stdout.
// (Being written.)
int main() { return 2; }
