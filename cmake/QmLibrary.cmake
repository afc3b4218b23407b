# Every C++ source kind a library folder may hold; the layering check reads the same kinds and
# fails on a file of a kind that is not compiled.
set(QM_SOURCE_KINDS cpp cc cxx c h hh hpp hxx inc)

# One static library per folder. Sources are globbed so that adding a file needs no edit here.
# Each library is also written to <build>/qm_libraries.json with its folder and its links, which
# is where the layering check takes its arrows from: adding a library is this one call.
#   qm_add_library(<name> [DIR <folder>] [RECURSE] [INTERFACE] [PUBLIC <libs>...]
#                  [PRIVATE <libs>...])
# INTERFACE: a header-only library; PUBLIC are then its interface links.
function(qm_add_library name)
    cmake_parse_arguments(ARG "RECURSE;INTERFACE" "DIR" "PUBLIC;PRIVATE" ${ARGN})
    if(ARG_UNPARSED_ARGUMENTS)
        message(FATAL_ERROR "qm_add_library(${name}): unknown arguments ${ARG_UNPARSED_ARGUMENTS}")
    endif()
    if(NOT ARG_DIR)
        set(ARG_DIR ${CMAKE_CURRENT_SOURCE_DIR})
    endif()
    if(ARG_INTERFACE)
        if(ARG_PRIVATE)
            message(FATAL_ERROR "qm_add_library(${name}): an INTERFACE library has no PRIVATE links")
        endif()
        add_library(${name} INTERFACE)
        target_include_directories(${name} INTERFACE ${PROJECT_SOURCE_DIR})
        target_link_libraries(${name} INTERFACE ${ARG_PUBLIC})
    else()
        set(globber GLOB)
        if(ARG_RECURSE)
            set(globber GLOB_RECURSE)
        endif()
        set(patterns ${ARG_DIR}/*.qrc)
        foreach(kind ${QM_SOURCE_KINDS})
            list(APPEND patterns ${ARG_DIR}/*.${kind})
        endforeach()
        file(${globber} sources CONFIGURE_DEPENDS ${patterns})
        if(NOT sources)
            set(stub ${CMAKE_CURRENT_BINARY_DIR}/${name}_empty.cpp)
            file(WRITE ${stub} "// ${name} has no sources yet\n")
            set(sources ${stub})
        endif()
        add_library(${name} STATIC ${sources})
        target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
        target_link_libraries(${name} PUBLIC ${ARG_PUBLIC} PRIVATE ${ARG_PRIVATE})
    endif()

    file(RELATIVE_PATH folder ${PROJECT_SOURCE_DIR} ${ARG_DIR})
    set(recurse false)
    if(ARG_RECURSE)
        set(recurse true)
    endif()
    set(public "")
    foreach(lib ${ARG_PUBLIC})
        string(APPEND public "\"${lib}\", ")
    endforeach()
    set(private "")
    foreach(lib ${ARG_PRIVATE})
        string(APPEND private "\"${lib}\", ")
    endforeach()
    string(REGEX REPLACE ", $" "" public "${public}")
    string(REGEX REPLACE ", $" "" private "${private}")
    set_property(GLOBAL APPEND_STRING PROPERTY QM_LIBRARY_MAP
        "    \"${name}\": {\"dir\": \"${folder}\", \"recurse\": ${recurse}, \"public\": [${public}], \"private\": [${private}]},\n")
endfunction()

function(_qm_write_library_map)
    get_property(map GLOBAL PROPERTY QM_LIBRARY_MAP)
    string(REGEX REPLACE ",\n$" "\n" map "${map}")
    set(kinds "")
    foreach(kind ${QM_SOURCE_KINDS})
        string(APPEND kinds "\".${kind}\", ")
    endforeach()
    string(REGEX REPLACE ", $" "" kinds "${kinds}")
    file(CONFIGURE OUTPUT ${PROJECT_BINARY_DIR}/qm_libraries.json
        CONTENT "{\n  \"sourceKinds\": [${kinds}],\n  \"libraries\": {\n${map}  }\n}\n")
endfunction()
cmake_language(DEFER DIRECTORY ${PROJECT_SOURCE_DIR} CALL _qm_write_library_map)

# One test executable per library: every *_test.cpp of the calling tests/ folder.
# QT gives it a main() with a QApplication (offscreen); otherwise a plain main(). Both fail a
# test that raises a message box it did not script.
#   qm_add_test(<name> LABEL <label> [QT] LIBS <libs>...)
function(qm_add_test name)
    cmake_parse_arguments(ARG "QT" "LABEL" "LIBS" ${ARGN})
    file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp
        ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
    if(NOT sources)
        message(FATAL_ERROR "qm_add_test(${name}): ${CMAKE_CURRENT_SOURCE_DIR} has no test sources")
    endif()
    add_executable(${name} ${sources})
    target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR})
    if(ARG_QT)
        set(main qm_test_qtmain)
    else()
        set(main qm_test_main)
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
