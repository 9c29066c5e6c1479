// Entry point of build/battle.
int main() { return 0; }
