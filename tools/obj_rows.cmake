# Writes link/obj_rows.h (and the list the tests check it by) into the build
# tree from the drive object table's source, so that the row names can never
# disagree with the table. Each row becomes `Row::<Name>`, its row number;
# a name is made a C++ name by one rule: "[" becomes "_" and "]" is dropped
# (User_Long_Var[4] -> User_Long_Var_4, Analog_In[0]_Type -> Analog_In_0_Type).
#
# Every table row is one line "/* n */ {"Name", ...}," in row order, ending
# with the end row "/* end */ {"", ...}"; anything else stops the configure.

function(tavrin_write_obj_rows table_source out_dir)
  file(READ ${table_source} text)
  string(REGEX MATCHALL "{\"" all_rows "${text}")
  file(STRINGS ${table_source} rows REGEX "^ *[/][*] *([0-9]+|end) *[*][/] *{\"[^\"]*\",")
  list(LENGTH all_rows all_count)
  list(LENGTH rows count)
  if(NOT all_count EQUAL count)
    message(FATAL_ERROR "${table_source}: ${all_count} rows, ${count} of them as "
                        "\"/* n */ {\\\"Name\\\", ...},\" alone on a line")
  endif()

  set(consts "")
  set(checks "")
  set(names "")
  set(index 0)
  set(ended FALSE)
  foreach(line IN LISTS rows)
    string(REGEX MATCH "^ *[/][*] *([0-9]+|end) *[*][/] *{\"([^\"]*)\"," _ "${line}")
    set(label "${CMAKE_MATCH_1}")
    set(name "${CMAKE_MATCH_2}")
    if(ended)
      message(FATAL_ERROR "${table_source}: a row after the end row: ${line}")
    endif()
    if(label STREQUAL "end")
      if(NOT name STREQUAL "")
        message(FATAL_ERROR "${table_source}: the end row has a name: ${line}")
      endif()
      set(ended TRUE)
      continue()
    endif()
    if(NOT label EQUAL index)
      message(FATAL_ERROR "${table_source}: row ${index} is labelled ${label}: ${line}")
    endif()
    string(REPLACE "[" "_" id "${name}")
    string(REPLACE "]" "" id "${id}")
    if(NOT id MATCHES "^[A-Za-z][A-Za-z0-9_]*$" OR id MATCHES "__")
      message(FATAL_ERROR "${table_source}: row ${index}: \"${name}\" makes no C++ name")
    endif()
    if(id IN_LIST names)
      message(FATAL_ERROR "${table_source}: row ${index}: a second row named ${id}")
    endif()
    list(APPEND names ${id})
    string(APPEND consts "inline constexpr int ${id} = ${index};\n")
    string(APPEND checks "    {Row::${id}, \"${name}\"},\n")
    math(EXPR index "${index} + 1")
  endforeach()
  if(NOT ended)
    message(FATAL_ERROR "${table_source}: no end row")
  endif()

  set(header "#pragma once
// Written by the build from link/drv_obj_table.cpp: edit the table, not this.
// Row::<Name> is the row number of the table row of that name (\"[\" written
// \"_\", \"]\" dropped: User_Long_Var[4] is Row::User_Long_Var_4).

#include \"link/drv_obj.h\"

namespace tavrin::Row {

${consts}
} // namespace tavrin::Row

static_assert(tavrin::Row::${id} + 1 == tavrin::kDrvObjRows,
              \"kDrvObjRows is not the number of rows of the table\");
")
  set(list "// Written by the build from link/drv_obj_table.cpp: every row's constant
// and the Name it was made from, in table order.
${checks}")
  # Written only when changed, so that a configure rebuilds nothing needlessly.
  file(CONFIGURE OUTPUT ${out_dir}/link/obj_rows.h CONTENT "${header}" @ONLY)
  file(CONFIGURE OUTPUT ${out_dir}/link/obj_rows_list.inc CONTENT "${list}" @ONLY)
  set_property(DIRECTORY ${CMAKE_SOURCE_DIR} APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
               ${table_source} ${CMAKE_CURRENT_FUNCTION_LIST_FILE})
endfunction()
