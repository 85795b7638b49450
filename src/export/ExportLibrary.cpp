// The export library; its writers are added beside this file.
namespace {
[[maybe_unused]] constexpr int libraryAnchor = 0;
}
