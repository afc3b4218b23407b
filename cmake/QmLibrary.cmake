# One static library per folder. Sources are globbed so that adding a file needs no edit here.
#   qm_add_library(<name> [DIR <folder>] [RECURSE] [PUBLIC <libs>...] [PRIVATE <libs>...])
function(qm_add_library name)
    cmake_parse_arguments(ARG "RECURSE" "DIR" "PUBLIC;PRIVATE" ${ARGN})
    if(NOT ARG_DIR)
        set(ARG_DIR ${CMAKE_CURRENT_SOURCE_DIR})
    endif()
    set(globber GLOB)
    if(ARG_RECURSE)
        set(globber GLOB_RECURSE)
    endif()
    file(${globber} sources CONFIGURE_DEPENDS
        ${ARG_DIR}/*.cpp ${ARG_DIR}/*.h ${ARG_DIR}/*.qrc)
    if(NOT sources)
        set(stub ${CMAKE_CURRENT_BINARY_DIR}/${name}_empty.cpp)
        file(WRITE ${stub} "// ${name} has no sources yet\n")
        set(sources ${stub})
    endif()
    add_library(${name} STATIC ${sources})
    target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
    target_link_libraries(${name} PUBLIC ${ARG_PUBLIC} PRIVATE ${ARG_PRIVATE})
endfunction()

# One test executable per library: every *_test.cpp of the calling tests/ folder.
# QT gives it a main() with a QApplication (offscreen); otherwise gtest's own main().
#   qm_add_test(<name> LABEL <label> [QT] LIBS <libs>...)
function(qm_add_test name)
    cmake_parse_arguments(ARG "QT" "LABEL" "LIBS" ${ARGN})
    file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp
        ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
    if(NOT sources)
        return()
    endif()
    add_executable(${name} ${sources})
    target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR})
    if(ARG_QT)
        set(main qm_test_qtmain)
    else()
        set(main GTest::gtest_main)
    endif()
    target_link_libraries(${name} PRIVATE ${ARG_LIBS} qm_testsupport ${main}
        GTest::gtest GTest::gmock)
    target_compile_definitions(${name} PRIVATE
        QM_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
        QM_FIXTURES_DIR="${PROJECT_SOURCE_DIR}/tests/fixtures")
    gtest_discover_tests(${name}
        DISCOVERY_MODE PRE_TEST
        DISCOVERY_TIMEOUT 60
        PROPERTIES LABELS ${ARG_LABEL} TIMEOUT 300
        ENVIRONMENT "QT_QPA_PLATFORM=offscreen;LSAN_OPTIONS=suppressions=${PROJECT_SOURCE_DIR}/scripts/lsan.supp:print_suppressions=0")
endfunction()
