// The unit the test programs' precompiled header is built with (CMakeLists.txt, test_pch).
