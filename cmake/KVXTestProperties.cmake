# Included by the CTest files of kvx_add_test: gives the tests in _kvx_tests their labels and
# environment (lists, so set here rather than through gtest_discover_tests).
if(_kvx_tests)
  set_tests_properties(${_kvx_tests} PROPERTIES LABELS "${_labels}")
  if(_environment)
    set_tests_properties(${_kvx_tests} PROPERTIES ENVIRONMENT "${_environment}")
  endif()
endif()
