# cmake -DINPUT=<text with LF line ends> -DOUTPUT=<file> -P crlf.cmake
# Writes the text with CR LF line ends, as a DOS text file has them.
file(READ ${INPUT} text)
string(REPLACE "\r\n" "\n" text "${text}")
string(REPLACE "\n" "\r\n" text "${text}")
file(WRITE ${OUTPUT} "${text}")
