// A resource library without tables, loaded by the start-up tests in place of the
// Korean library when that is not built beside them.
extern "C" int softphone_test_resource_marker() { return 1; }
