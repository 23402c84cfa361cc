# cmake -DLOCALEDEF=<localedef> -DLOCALE_DIR=<folder> -P comma_locale.cmake
# Builds de_DE.UTF-8 into LOCALE_DIR once. Without the locale sources it only says so: the
# comma-locale cases then skip with their own message instead of failing the suite.
if(EXISTS "${LOCALE_DIR}/de_DE.UTF-8/LC_NUMERIC")
    return()
endif()
file(MAKE_DIRECTORY "${LOCALE_DIR}")
execute_process(
    COMMAND "${LOCALEDEF}" -i de_DE -f UTF-8 "${LOCALE_DIR}/de_DE.UTF-8"
    RESULT_VARIABLE result
    OUTPUT_VARIABLE output
    ERROR_VARIABLE output)
# localedef exits with 1 when it only warned; the locale is written all the same.
if(NOT EXISTS "${LOCALE_DIR}/de_DE.UTF-8/LC_NUMERIC")
    message("localedef could not build de_DE.UTF-8 (exit ${result}), the comma-locale cases "
            "will be skipped:\n${output}")
endif()
