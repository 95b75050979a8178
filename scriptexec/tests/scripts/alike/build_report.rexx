/* Builds a small sorted list with shell commands, checking each status. */
'mkdir -p out'
if rc <> 0 then exit 1
'printf "pear\napple\nfig\n" > out/list.txt'
'sort out/list.txt > out/sorted.txt'
say 'sort:' rc
'grep -q kiwi out/sorted.txt'
say 'grep for kiwi:' rc
'cat out/sorted.txt'
exit rc
