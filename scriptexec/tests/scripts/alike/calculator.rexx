/* Evaluates expressions built at run time. */
expressions = '2+3*4 (7-2)**2 10//3 7%2'
do i = 1 to words(expressions)
  e = word(expressions, i)
  interpret 'r =' e
  say e '=' r
end
interpret 'say "dynamic" 6*7'
