// The prescription library; its classes are added beside this file.
namespace {
[[maybe_unused]] constexpr int libraryAnchor = 0;
}
