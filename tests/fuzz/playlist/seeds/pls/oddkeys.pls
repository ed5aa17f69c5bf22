FILE1 = xLength1=9numberofentries=2000000000title1=a=b
ÿþ