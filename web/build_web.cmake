# cmake -DNPM=... -DSOURCE_DIR=... -DDIST=... -DSTAMP=... -P build_web.cmake
# Installs the locked packages when they are missing or stale, then builds
# into an emptied DIST and touches STAMP.
set(lock_copy ${SOURCE_DIR}/node_modules/.orvane-lock)
set(need_install TRUE)
if(EXISTS ${lock_copy})
  file(SHA256 ${SOURCE_DIR}/package-lock.json lock_hash)
  file(SHA256 ${lock_copy} copy_hash)
  if(lock_hash STREQUAL copy_hash)
    set(need_install FALSE)
  endif()
endif()
if(need_install)
  execute_process(COMMAND ${NPM} ci --no-audit --no-fund
    WORKING_DIRECTORY ${SOURCE_DIR} RESULT_VARIABLE result)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "npm ci failed")
  endif()
  file(COPY_FILE ${SOURCE_DIR}/package-lock.json ${lock_copy})
endif()

file(REMOVE_RECURSE ${DIST})
execute_process(COMMAND ${NPM} run build -- --outDir ${DIST} --emptyOutDir
  WORKING_DIRECTORY ${SOURCE_DIR} RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "front-end build failed")
endif()
file(TOUCH ${STAMP})
