// The editors' library; its forms are added beside this file.
namespace {
[[maybe_unused]] constexpr int libraryAnchor = 0;
}
