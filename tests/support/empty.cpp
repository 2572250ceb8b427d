// Keeps the support library non-empty before any support code exists.
namespace quillon_test_support {}
