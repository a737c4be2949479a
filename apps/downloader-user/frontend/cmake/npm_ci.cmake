# Installs the page's npm packages when node_modules is missing or was
# installed from another lock file (the same stamp as scripts/setup.sh).
#   cmake -DNPM=<npm> -DDIR=<frontend folder> -DSTAMP=<build stamp> -P npm_ci.cmake
cmake_minimum_required(VERSION 3.25)
set(lock "${DIR}/package-lock.json")
set(lock_stamp "${DIR}/node_modules/.tx-lock-stamp")
set(fresh FALSE)
if(IS_DIRECTORY "${DIR}/node_modules" AND EXISTS "${lock_stamp}")
  file(READ "${lock}" want)
  file(READ "${lock_stamp}" have)
  if(want STREQUAL have)
    set(fresh TRUE)
  endif()
elseif(IS_DIRECTORY "${DIR}/node_modules/.bin" AND NOT EXISTS "${lock_stamp}")
  # Installed by hand (npm install): trust it rather than wipe it.
  set(fresh TRUE)
endif()
if(NOT fresh)
  message(STATUS "npm ci in ${DIR}")
  execute_process(
    COMMAND "${NPM}" ci --no-audit --no-fund --loglevel=error
    WORKING_DIRECTORY "${DIR}"
    RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "npm ci failed (${rc})")
  endif()
  file(COPY_FILE "${lock}" "${lock_stamp}")
endif()
file(TOUCH "${STAMP}")
