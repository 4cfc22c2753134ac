// The program that builds the one precompiled header every test program reuses:
// it is compiled with the flags of a test program (a position-independent
// executable), which a header precompiled in a library would not match.
int main() { return 0; }
