# Warnings and sanitizers for every target of the project.
#   SANITIZE: empty, "address,undefined" (the test build) or "thread".
set(SANITIZE "" CACHE STRING "Sanitizers to build with: empty, address,undefined or thread")

add_compile_options(-Wall -Wextra)
if(WARNINGS_AS_ERRORS)
  add_compile_options(-Werror)
endif()

if(SANITIZE)
  add_compile_options(-fsanitize=${SANITIZE} -fno-omit-frame-pointer -g)
  add_link_options(-fsanitize=${SANITIZE})
  if(SANITIZE MATCHES "undefined")
    add_compile_options(-fno-sanitize-recover=undefined)
  endif()
endif()
