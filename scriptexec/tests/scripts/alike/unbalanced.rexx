/* Ends before the expression of its second clause does. */
say 'total:' (4 + 8
