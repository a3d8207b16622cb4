// Placeholder so that a folder without sources still forms a library.
namespace qz_empty_module {}
