// The target that compiles the precompiled header for the programs; it has no code of its own.
int main()
{
    return 0;
}
