// Anchor for the core library; every area adds its sources from its own folder.
namespace quenmar {
int coreVersion() { return 1; }
} // namespace quenmar
