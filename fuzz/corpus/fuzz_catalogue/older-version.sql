update data set version=47;
